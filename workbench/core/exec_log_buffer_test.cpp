#include "core/exec_log_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace mrv {
namespace {

std::vector<std::string> Lines(const ExecLogBuffer& b) {
  std::vector<std::string> out;
  for (size_t i = 0; i < b.LineCount(); ++i) out.emplace_back(b.Line(i));
  return out;
}

TEST(ExecLogBuffer, LinesAsAnEditBoxShowsThem) {
  struct Row {
    std::string text;
    std::vector<std::string> lines;
  } rows[] = {
      {"", {""}},
      {"one", {"one"}},
      {"a\r\nb\r\n", {"a", "b", ""}},
      {"a\nb\rc\r\n\r\nd", {"a", "b", "c", "", "d"}},
  };
  for (const auto& r : rows) {
    ExecLogBuffer b;
    b.SetText(r.text);
    EXPECT_EQ(Lines(b), r.lines) << r.text;
    EXPECT_EQ(b.Text(), r.text);
  }
}

TEST(ExecLogBuffer, AppendKeepsBytesAndJoinsSplitCrLf) {
  ExecLogBuffer b;
  b.Append("x\r");
  b.Append("\ny\r\n");
  EXPECT_EQ(Lines(b), (std::vector<std::string>{"x", "y", ""}));
  EXPECT_EQ(b.Text(), "x\r\ny\r\n");
  EXPECT_EQ(b.LineOfOffset(0), 0u);
  EXPECT_EQ(b.LineOfOffset(3), 1u);
  EXPECT_EQ(b.LineOfOffset(b.ByteSize()), 2u);
  uint64_t rev = b.Revision();
  b.Clear();
  EXPECT_NE(b.Revision(), rev);
  EXPECT_EQ(b.LineCount(), 1u);
}

// The lines of text as the buffer must show them, found the plain way.
std::vector<std::string> ReferenceLines(const std::string& text) {
  std::vector<std::string> out(1);
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r' || c == '\n') {
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(ExecLogBuffer, ChunkBoundariesNeverSplitALineOrChangeTheBytes) {
  // Small chunks, so lines shorter than, as long as and longer than a chunk meet the
  // boundaries, with CR LF pairs split across appends and unfinished lines grown by appends.
  struct Row {
    std::vector<std::string> appends;
  } rows[] = {
      {{"1234567\r\n", "abcdefg\r\n"}},            // a line with its CR LF fills a chunk
      {{"12345678", "9\r", "\nxy\r\n"}},           // an unfinished line outgrows its chunk
      {{"abc\r", "\n", "def\r", "\r\n", "\n"}},    // CR LF split at every point
      {{"aa\r\nbbbbbbbbbbbbbbbbbbbbbbbb\r\ncc"}},  // a line longer than a chunk, in one append
      {{"a\r\nb\r\nc\r\nd\r\ne\r\nf\r\n"}},
      {{"x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "x", "\r\n", "y"}},
  };
  for (const auto& r : rows) {
    ExecLogBuffer b(8);
    std::string all;
    for (const auto& a : r.appends) {
      b.Append(a);
      all += a;
      ASSERT_EQ(Lines(b), ReferenceLines(all)) << all;
    }
    EXPECT_EQ(b.Text(), all);
    std::string joined;
    for (std::string_view piece : b.Pieces()) joined += piece;
    EXPECT_EQ(joined, all);
    EXPECT_EQ(b.ByteSize(), all.size());
  }

  // Random texts of short and long lines in random appends, against the plain reading.
  std::mt19937 rng(7);
  for (int round = 0; round < 200; ++round) {
    ExecLogBuffer b(1 + rng() % 24);
    std::string all;
    int appends = 1 + static_cast<int>(rng() % 30);
    for (int k = 0; k < appends; ++k) {
      std::string a;
      size_t len = rng() % 40;
      for (size_t i = 0; i < len; ++i) a += "ab\r\n "[rng() % 5];
      b.Append(a);
      all += a;
    }
    ASSERT_EQ(Lines(b), ReferenceLines(all)) << round;
    ASSERT_EQ(b.Text(), all) << round;
    for (size_t i = 0; i < b.LineCount(); ++i) {
      ASSERT_EQ(b.LineOfOffset(b.LineStart(i)), i);
      std::string tail = b.Bytes(b.LineStart(i), all.size());
      ASSERT_EQ(tail, all.substr(b.LineStart(i))) << round;
    }
    size_t bytes = 0;
    for (std::string_view piece : b.Pieces()) bytes += piece.size();
    ASSERT_EQ(bytes, all.size());
  }
}

TEST(ExecLogBuffer, AFloodFillsManyChunksWithoutMovingThem) {
  ExecLogBuffer b(1024);
  std::string line(79, 'w');
  line += "\r\n";
  b.Append(line);
  const char* first = b.Line(0).data();
  for (int i = 0; i < 1000; ++i) b.Append(line);
  EXPECT_EQ(b.Line(0).data(), first);  // the text already held stays where it is
  EXPECT_GE(b.ChunkCount(), 1001u * line.size() / 1024);
  EXPECT_EQ(b.LineCount(), 1002u);
  EXPECT_EQ(b.Line(1001), "");
  EXPECT_EQ(b.Line(1000), line.substr(0, 79));
}

// Output from the assembler: the pieces of a cut line name the whole output line, whatever
// batch they came in; styles are kept in log offsets and cleared with the text.
TEST(ExecLogBuffer, CutLinesSpanTheirOutputLineAndStylesKeepTheirPlace) {
  ExecLogBuffer b(64);
  b.SetText("before\r\n");
  TextStyle red;
  red.fg = kPaletteColor | 1;
  const std::string one = std::string(80, 'a') + "\r\n" + std::string(80, 'b') + "\r\n";
  const StyleRun runs1[] = {{2, 5, red}, {82, 90, red}};
  const size_t cuts1[] = {0, 82};
  b.Append(LogBatch{one, runs1, cuts1});
  const StyleRun runs2[] = {{0, 2, red}};
  b.Append(LogBatch{"cc\r\nwhole\r\n", runs2, {}});
  // lines: 0 before, 1 a..., 2 b..., 3 cc (end of the output line), 4 whole, 5 empty
  struct Row {
    size_t line, first, last;
  } rows[] = {{0, 0, 0}, {1, 1, 3}, {2, 1, 3}, {3, 1, 3}, {4, 4, 4}, {5, 5, 5}};
  for (const Row& r : rows) {
    EXPECT_EQ(b.OutputLineSpan(r.line), std::make_pair(r.first, r.last)) << r.line;
    EXPECT_EQ(b.IsCut(r.line), r.line == 1 || r.line == 2) << r.line;
  }
  const size_t base = 8;  // "before\r\n"
  EXPECT_EQ(b.StylesIn(0, b.ByteSize()), (std::vector<StyleRun>{{base + 2, base + 5, red},
                                                                {base + 82, base + 90, red},
                                                                {base + 164, base + 166, red}}));
  EXPECT_EQ(b.StylesIn(base + 3, base + 84),
            (std::vector<StyleRun>{{base + 3, base + 5, red}, {base + 82, base + 84, red}}));
  EXPECT_TRUE(b.HasStyles(base + 4, base + 5));
  EXPECT_FALSE(b.HasStyles(base + 5, base + 82));
  EXPECT_FALSE(b.HasStyles(0, base));
  b.SetText("x\r\ny");
  EXPECT_EQ(b.OutputLineSpan(0), std::make_pair(size_t{0}, size_t{0}));
  EXPECT_FALSE(b.HasStyles(0, b.ByteSize()));
}

// Random batches as the assembler and the paste make them (short and long lines, every kind of
// line end, some split across batches; styled runs, some over line ends; cut marks) against a
// plain model: the lines, their starts, the cut marks, and the style of every byte of a line's
// text.
TEST(ExecLogBuffer, RandomBatchesKeepLinesCutsAndStylesAsAPlainModelDoes) {
  std::mt19937 rng(11);
  TextStyle palette[4];
  palette[1].fg = kPaletteColor | 1;
  palette[2].bold = true;
  palette[3].fg = kRgbColor | 0x102030;
  palette[3].inverse = true;
  for (int round = 0; round < 60; ++round) {
    ExecLogBuffer b(1 + rng() % 300);
    std::string all;
    std::vector<int> style_of;   // palette index of every byte, 0 for none
    std::vector<size_t> cut_at;  // offsets of lines that a cut mark names
    const int batches = 1 + static_cast<int>(rng() % 40);
    for (int k = 0; k < batches; ++k) {
      std::string text;
      std::vector<size_t> cuts;
      const int lines = static_cast<int>(rng() % 6);
      for (int l = 0; l < lines; ++l) {
        if (rng() % 4 == 0) cuts.push_back(text.size());
        const size_t len = rng() % 5 == 0 ? 100 + rng() % 200 : rng() % 30;
        for (size_t i = 0; i < len; ++i) text += static_cast<char>('a' + rng() % 26);
        const char* ends[] = {"\r\n", "\r\n", "\r", "\n", ""};
        text += ends[rng() % 5];
      }
      std::vector<StyleRun> runs;
      for (size_t at = 0; at < text.size();) {
        const size_t len = 1 + rng() % 12;
        const size_t end = std::min(text.size(), at + len);
        const int style = static_cast<int>(rng() % 4);
        if (rng() % 2) runs.push_back({at, end, palette[style]});
        at = end + rng() % 4;
      }
      const size_t base = all.size();
      all += text;
      style_of.resize(all.size(), 0);
      for (const StyleRun& r : runs) {
        for (size_t i = r.begin; i < r.end; ++i) {
          int s = 0;
          for (int p = 1; p < 4; ++p) s = r.style == palette[p] ? p : s;
          style_of[base + i] = s;
        }
      }
      // A mark names a line that the batch ends; one past the text or on the unended last line
      // names nothing.
      for (size_t c : cuts) {
        if (c < text.size() && all.find_first_of("\r\n", base + c) != std::string::npos)
          cut_at.push_back(base + c);
      }
      b.Append(LogBatch{text, runs, cuts});
    }
    const std::vector<std::string> lines = ReferenceLines(all);
    ASSERT_EQ(Lines(b), lines) << round;
    ASSERT_EQ(b.Text(), all);
    size_t start = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "round " << round << " line " << i);
      ASSERT_EQ(b.LineStart(i), start);
      ASSERT_EQ(b.LineOfOffset(start), i);
      const size_t text_end = start + lines[i].size();
      size_t next = text_end;
      if (next < all.size() && all[next] == '\r') ++next;
      if (next < all.size() && all[next] == '\n') ++next;
      const bool cut =
          i + 1 < lines.size() && std::any_of(cut_at.begin(), cut_at.end(),
                                              [&](size_t c) { return c >= start && c < next; });
      ASSERT_EQ(b.IsCut(i), cut);
      std::vector<StyleRun> expected;
      for (size_t p = start; p < text_end; ++p) {
        if (!style_of[p]) continue;
        const TextStyle& s = palette[style_of[p]];
        if (!expected.empty() && expected.back().end == p && expected.back().style == s)
          ++expected.back().end;
        else
          expected.push_back({p, p + 1, s});
      }
      ASSERT_EQ(b.StylesIn(start, next), expected);
      ASSERT_EQ(b.HasStyles(start, next), !expected.empty());
      if (!expected.empty()) {
        const StyleRun& r = expected.back();
        EXPECT_FALSE(b.HasStyles(r.end, next));
        EXPECT_EQ(b.StylesIn(r.begin + 1, r.end),
                  (r.begin + 1 < r.end ? std::vector<StyleRun>{{r.begin + 1, r.end, r.style}}
                                       : std::vector<StyleRun>{}));
      }
      start = next;
    }
    EXPECT_LE(b.StylePatternCount(), lines.size());
  }
}

// A flood of identically coloured lines keeps one pattern, however many lines it has.
TEST(ExecLogBuffer, RepeatedStylesShareOnePattern) {
  ExecLogBuffer b;
  TextStyle bold;
  bold.bold = true;
  for (int i = 0; i < 5000; ++i) {
    const StyleRun runs[] = {{0, 6, bold}};
    b.Append(LogBatch{"main.c:1: warning\r\n", runs, {}});
  }
  EXPECT_EQ(b.StylePatternCount(), 1u);
  EXPECT_EQ(b.StylesIn(b.LineStart(4321), b.LineStart(4322)),
            (std::vector<StyleRun>{{b.LineStart(4321), b.LineStart(4321) + 6, bold}}));
  b.Clear();
  EXPECT_EQ(b.StylePatternCount(), 0u);
}

}  // namespace
}  // namespace mrv
