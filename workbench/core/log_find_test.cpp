#include "core/log_find.h"

#include <gtest/gtest.h>

#include <random>

#include "core/line_assembler.h"
#include "core/log_text.h"

namespace mrv {
namespace {

/// The log of a build that printed output (lines ended by LF, which the driver relays as 13).
ExecLogBuffer Assembled(const std::string& output, const CodePage& cp) {
  ExecLogBuffer log;
  LineAssembler assembler([&](const LogBatch& batch) { log.Append(batch); }, cp);
  for (char c : output) assembler.AppendOutputChar(c == '\n' ? 13 : static_cast<unsigned char>(c));
  assembler.Deliver();
  return log;
}

/// Position in the text as the build wrote it of a log offset.
size_t WrittenPos(const ExecLogBuffer& log, size_t offset) {
  return WrittenText(log, 0, offset).size();
}

/// The position in the written text of every log offset.
std::vector<size_t> WrittenMap(const ExecLogBuffer& log) {
  std::vector<size_t> map(log.ByteSize() + 1);
  size_t w = 0;
  for (size_t i = 0; i < log.LineCount(); ++i) {
    const size_t start = log.LineStart(i);
    const size_t next = i + 1 < log.LineCount() ? log.LineStart(i + 1) : log.ByteSize();
    const size_t text_end = start + log.Line(i).size();
    for (size_t o = start; o < text_end; ++o) map[o] = w++;
    for (size_t o = text_end; o < next; ++o) map[o] = w;
    if (i + 1 < log.LineCount() && !log.IsCut(i)) ++w;
  }
  map[log.ByteSize()] = w;
  return map;
}

/// Every occurrence, as start positions in the written text, found the plain way.
std::vector<size_t> Reference(const std::string& written, const LogPattern& pattern,
                              std::string_view text) {
  std::string hay = written, needle(text);
  if (!pattern.match_case()) {
    FoldCase(hay, pattern.code_page());
    FoldCase(needle, pattern.code_page());
  }
  std::vector<size_t> out;
  size_t aligned = 0;
  for (size_t p = hay.find(needle); p != std::string::npos; p = hay.find(needle, p + 1)) {
    while (aligned < p)
      aligned += std::max<size_t>(1, pattern.code_page().CharLength(hay, aligned));
    if (aligned == p) out.push_back(p);
  }
  return out;
}

/// Runs a search to its end in small steps.
LogSearch::State RunToEnd(LogSearch& search, const ExecLogBuffer& log, size_t budget = 1) {
  while (search.Step(log, budget) == LogSearch::State::Running) {
  }
  return search.state();
}

TEST(FoldCase, LettersWithACaseAndNothingElse) {
  const CodePage utf8 = CodePage::FromName("UTF-8"), cp932 = CodePage::FromName("CP932");
  struct Row {
    const char* upper;
    const char* lower;
  } rows[] = {
      {"ERROR: Abc-Z09_", "error: abc-z09_"},
      {"ÀÉÎÕÜÞ×", "àéîõüþ×"},    // × has no case
      {"ĀĲĹŇŊŹŽŸ", "āĳĺňŋźžÿ"},  // Latin Extended-A in its two pair orders
      {"ΑΣΩς", "ασωσ"},
      {"АЯЁЂ", "аяёђ"},
      {"ＡＭＺ", "ａｍｚ"},
      {"İアイ漢字ｱ", "İアイ漢字ｱ"},  // no same-length lower case; no case at all
  };
  for (const auto& r : rows) {
    std::string s = r.upper;
    FoldCase(s, utf8);
    EXPECT_EQ(s, r.lower) << r.upper;
    std::string lower = r.lower;
    FoldCase(lower, utf8);
    EXPECT_EQ(lower, r.lower) << "lower case stays: " << r.lower;
  }
  // CP932: the same letters where the code page has them; a trail byte that equals an ASCII
  // letter (ア is 83 41) is never folded on its own.
  for (const char* upper : {"ERROR", "ＡＭＺ", "ΑΣΩ", "АЯЁОП", "アイ漢字"}) {
    std::string s = cp932.FromUtf8(upper);
    FoldCase(s, cp932);
    std::string expect = upper;
    FoldCase(expect, utf8);
    EXPECT_EQ(s, cp932.FromUtf8(expect)) << upper;
  }
}

TEST(LogFind, FindsAcrossTheCutWithAndWithoutCase) {
  const CodePage utf8 = CodePage::FromName("UTF-8"), cp932 = CodePage::FromName("CP932");
  const std::string pad(70, '.');
  struct Row {
    const char* name;
    const CodePage& cp;
    std::string output;  // as the build printed it, UTF-8 (converted for CP932)
    std::string text;
    bool match_case;
    std::vector<size_t> found;  // positions in the output
  } rows[] = {
      {"cut in a word", utf8, pad + "did you mean 'name'?\n", "mean", false, {78}},
      {"cut inside the word",
       utf8,
       std::string(77, '.') + "did you mean?\n",
       "did you",
       true,
       {77}},
      {"the case ignored", utf8, "Error: x\nerror: y\nERROR: z\n", "error", false, {0, 9, 18}},
      {"the case kept", utf8, "Error: x\nerror: y\nERROR: z\n", "error", true, {9}},
      {"no match across a real line end", utf8, "mea\nn\n", "mean", false, {}},
      {"multibyte character at the cut", utf8, std::string(79, 'x') + "éa\n", "xéa", true, {78}},
      {"a text longer than a piece",
       utf8,
       std::string(200, 'y') + "\n",
       std::string(199, 'y'),
       true,
       {0, 1}},
      {"full-width letters", utf8, "ＡＢＣ ａｂｃ\n", "ａｂｃ", false, {0, 10}},
      {"Cyrillic", utf8, "Ошибка ОШИБКА\n", "ошибка", false, {0, 13}},
      {"CP932 full-width and Cyrillic", cp932, "ＥＲＲ ｅｒｒ Я я\n", "ｅｒｒ", false, {0, 10}},
      {"CP932 trail byte is no letter", cp932, "アイ A\n", "A", true, {7}},
      {"CP932 trail byte, case ignored", cp932, "アイ a\n", "A", false, {7}},
      {"CP932 multibyte at the cut", cp932, std::string(79, 'x') + "エラー\n", "xエラ", true, {78}},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const bool cp932_row = &r.cp == &cp932;
    const std::string output = cp932_row ? r.cp.FromUtf8(r.output) : r.output;
    const std::string text = cp932_row ? r.cp.FromUtf8(r.text) : r.text;
    // Positions of the table are in the UTF-8 output; CP932 rows are checked by their bytes.
    std::vector<size_t> expect = r.found;
    if (cp932_row) {
      expect.clear();
      for (size_t p : r.found) expect.push_back(r.cp.FromUtf8(r.output.substr(0, p)).size());
    }
    ExecLogBuffer log = Assembled(output, r.cp);
    LogPattern pattern(text, r.match_case, r.cp);
    ASSERT_EQ(WrittenText(log, 0, log.ByteSize()), output);
    // Highlights: every line of the log asked for, as the view does.
    std::vector<size_t> marked;
    for (size_t i = 0; i < log.LineCount(); ++i) {
      std::vector<LogRange> ranges;
      MatchesIn(log, pattern, log.LineStart(i), log.LineStart(i) + log.Line(i).size(), &ranges);
      for (const auto& [b, e] : ranges) {
        EXPECT_EQ(WrittenText(log, b, e).size(), text.size());
        size_t p = WrittenPos(log, b);
        if (marked.empty() || marked.back() != p) marked.push_back(p);
      }
    }
    std::sort(marked.begin(), marked.end());
    marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
    EXPECT_EQ(marked, expect);
    // The search from the start, and from the end backwards.
    LogSearch forward(log, pattern, LogSearch::Direction::Forward, 0);
    LogSearch backward(log, pattern, LogSearch::Direction::Backward, log.ByteSize());
    if (expect.empty()) {
      EXPECT_EQ(RunToEnd(forward, log), LogSearch::State::NotFound);
      EXPECT_EQ(RunToEnd(backward, log), LogSearch::State::NotFound);
      continue;
    }
    ASSERT_EQ(RunToEnd(forward, log), LogSearch::State::Found);
    EXPECT_EQ(WrittenPos(log, forward.match().first), expect.front());
    std::string got = WrittenText(log, forward.match().first, forward.match().second);
    std::string want = text;
    if (!r.match_case) {
      FoldCase(got, r.cp);
      FoldCase(want, r.cp);
    }
    EXPECT_EQ(got, want);
    EXPECT_FALSE(forward.wrapped());
    ASSERT_EQ(RunToEnd(backward, log), LogSearch::State::Found);
    EXPECT_EQ(WrittenPos(log, backward.match().first), expect.back());
  }
}

TEST(LogFind, StepsFromAPositionAndWrapsAroundOnce) {
  const CodePage utf8 = CodePage::FromName("UTF-8");
  ExecLogBuffer log = Assembled("one hit\ntwo hit\nthree hit\n", utf8);
  LogPattern pattern("hit", true, utf8);
  const size_t second = log.LineStart(1) + 4;
  // Forward from the middle of the first hit: the second; from after the last: wraps.
  LogSearch a(log, pattern, LogSearch::Direction::Forward, 5);
  ASSERT_EQ(RunToEnd(a, log), LogSearch::State::Found);
  EXPECT_EQ(a.match(), LogRange(second, second + 3));
  LogSearch b(log, pattern, LogSearch::Direction::Forward, log.LineStart(2) + 7);
  ASSERT_EQ(RunToEnd(b, log), LogSearch::State::Found);
  EXPECT_EQ(b.match().first, 4u);
  EXPECT_TRUE(b.wrapped());
  // Backward from the start of the second hit: the first; from the first: wraps to the last.
  LogSearch c(log, pattern, LogSearch::Direction::Backward, second);
  ASSERT_EQ(RunToEnd(c, log), LogSearch::State::Found);
  EXPECT_EQ(c.match().first, 4u);
  EXPECT_FALSE(c.wrapped());
  LogSearch d(log, pattern, LogSearch::Direction::Backward, 4);
  ASSERT_EQ(RunToEnd(d, log), LogSearch::State::Found);
  EXPECT_EQ(d.match().first, log.LineStart(2) + 6);
  EXPECT_TRUE(d.wrapped());
  // The only hit is found from itself after going round; an empty text finds nothing.
  ExecLogBuffer single = Assembled("a hit\n", utf8);
  LogSearch e(single, pattern, LogSearch::Direction::Forward, 3);
  ASSERT_EQ(RunToEnd(e, single), LogSearch::State::Found);
  EXPECT_EQ(e.match().first, 2u);
  LogSearch f(single, LogPattern("", false, utf8), LogSearch::Direction::Forward, 0);
  EXPECT_EQ(f.state(), LogSearch::State::NotFound);
  // Lines that arrive while a search runs are searched too.
  ExecLogBuffer growing = Assembled(std::string(5000, '-') + "\n", utf8);
  LogSearch g(growing, pattern, LogSearch::Direction::Forward, 0);
  EXPECT_EQ(g.Step(growing, 1), LogSearch::State::Running);
  growing.Append("late hit\r\n");
  ASSERT_EQ(RunToEnd(g, growing), LogSearch::State::Found);
  EXPECT_FALSE(g.wrapped());
}

// A random log with long cut lines (several search windows each), multibyte characters and
// the text in many places: stepping forward and backward visits exactly the occurrences that
// a plain search of the written text finds, and the highlights mark every one.
TEST(LogFind, AgreesWithAPlainSearchOfTheWrittenText) {
  for (const char* name : {"UTF-8", "CP932"}) {
    SCOPED_TRACE(name);
    const CodePage cp = CodePage::FromName(name);
    std::mt19937 rng(7);
    const std::string words[] = {
        "Foo", "foo", "FOO", cp.FromUtf8("é"), cp.FromUtf8("ア"), cp.FromUtf8("Ｆｏｏ"),
        "x",   " ",   "\n"};
    std::string output;
    for (int n = 1; n <= 60000; ++n) {
      // A long line of many pieces (several search windows), a hit every 1001 bytes, so that
      // some hits run across cuts and window ends.
      if (n % 20000 == 0)
        for (int k = 0; k < 70; ++k) output += std::string(998, 'q') + "Foo";
      output += words[rng() % std::size(words)];
    }
    output += "\n";
    ExecLogBuffer log = Assembled(output, cp);
    const std::string written = WrittenText(log, 0, log.ByteSize());
    ASSERT_EQ(written, output);
    const std::vector<size_t> at = WrittenMap(log);
    for (bool match_case : {false, true}) {
      const std::string text = match_case ? "Foo" : "foo";
      LogPattern pattern(text, match_case, cp);
      const std::vector<size_t> all = Reference(written, pattern, text);
      ASSERT_GT(all.size(), 5000u);
      // Forward stepping: from the end of each match.
      std::vector<size_t> steps;
      size_t from = 0;
      for (;;) {
        LogSearch s(log, pattern, LogSearch::Direction::Forward, from);
        ASSERT_EQ(RunToEnd(s, log, 4096), LogSearch::State::Found);
        if (s.wrapped()) break;
        steps.push_back(at[s.match().first]);
        from = s.match().second;
      }
      std::vector<size_t> expect;
      for (size_t p : all)
        if (expect.empty() || p >= expect.back() + text.size()) expect.push_back(p);
      EXPECT_EQ(steps, expect);
      // Backward from the end: every occurrence, last first.
      std::vector<size_t> back;
      from = log.ByteSize();
      for (;;) {
        LogSearch s(log, pattern, LogSearch::Direction::Backward, from);
        ASSERT_EQ(RunToEnd(s, log, 4096), LogSearch::State::Found);
        if (s.wrapped()) break;
        back.push_back(at[s.match().first]);
        from = s.match().first;
      }
      std::reverse(back.begin(), back.end());
      EXPECT_EQ(back, all);
      // Highlights over every line.
      std::vector<size_t> marked;
      for (size_t i = 0; i < log.LineCount(); ++i) {
        std::vector<LogRange> ranges;
        MatchesIn(log, pattern, log.LineStart(i), log.LineStart(i) + log.Line(i).size(), &ranges);
        for (const auto& r : ranges) marked.push_back(at[r.first]);
      }
      std::sort(marked.begin(), marked.end());
      marked.erase(std::unique(marked.begin(), marked.end()), marked.end());
      EXPECT_EQ(marked, all);
    }
  }
}

}  // namespace
}  // namespace mrv
