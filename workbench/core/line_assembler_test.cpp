/*
 * Checks the line assembler by feeding it byte strings and comparing what its sink received with
 * what is still being assembled. The tables cover single edge cases of characters, controls and
 * colours, and the tests after them cover cut marks, Reset and the number of deliveries. The last
 * two compare different ways of feeding the same bytes and check limits over large inputs. They
 * share the Log helper, which joins the batches of one assembler into a single text.
 */
#include "core/line_assembler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace mrv {
namespace {

// The assembler keeps a pointer to its code page, so the pages are static and outlive it. A name
// other than "CP932" gives UTF-8.
const CodePage& Page(const char* name) {
  static CodePage sj = CodePage::FromName("CP932");
  static CodePage u8 = CodePage::FromName("UTF-8");
  return std::string(name) == "CP932" ? sj : u8;
}

// Collects everything one assembler delivers. The sink captures this, so a Log must stay where it
// was built and not be copied or moved. The assembler is declared last, so the containers its sink
// writes to are built before it.
struct Log {
  std::string text;
  int deliveries = 0;
  std::vector<StyleRun> styles;  // in offsets of text
  std::vector<size_t> cuts;      // starts of cut lines in text
  LineAssembler assembler;
  explicit Log(const char* cp)
      : assembler(
            [this](const LogBatch& b) {
              // Offsets in a batch count from the batch's own start, so they are shifted by the
              // length of the text so far. The new text must therefore be appended after both
              // loops.
              for (StyleRun r : b.styles) {
                r.begin += text.size(), r.end += text.size();
                styles.push_back(r);
              }
              for (size_t c : b.cuts) cuts.push_back(text.size() + c);
              text += b.text, ++deliveries;
            },
            Page(cp)) {}
  /// The styled pieces as text: "[bytes]" per run.
  std::string Runs() const {
    std::string out;
    for (const StyleRun& r : styles) out += "[" + text.substr(r.begin, r.end - r.begin) + "]";
    return out;
  }
};

std::string A(int n) { return std::string(n, 'a'); }
const std::string kHyoSj = "\x95\x5C";      // 表 in CP932: its trail byte is a backslash
const std::string kHyoU8 = "\xE8\xA1\xA8";  // 表 in UTF-8
const std::string kSmile = "\xF0\x9F\x98\x80";

// A full line goes out at its 80th byte, so a 13 right after it ends an empty line, which explains
// the second CR LF in the first row. A backspace drops one byte, not one character: after 95 5C
// only 95 stays. In the row cut short at 79, E8 A1 waits until "b" shows that it is incomplete; 79
// + 2 is over 80, so the line is cut and both bytes open the next one.
TEST(LineAssembler, EdgeCases) {
  struct Row {
    const char* what;
    const char* cp;
    // Each element is a separate read, so a row with several checks that a waiting character
    // survives between calls. The row with a NUL gives its length, 7, because a plain literal
    // would end at the NUL.
    std::vector<std::string> feeds;
    std::string log;
    std::string line;  // still being assembled
  } rows[] = {
      {"80 bytes then a line end", "CP932", {A(80) + "\r"}, A(80) + "\r\n\r\n", ""},
      {"81 bytes", "CP932", {A(81)}, A(80) + "\r\n", "a"},
      {"lead byte at 79", "CP932", {A(79) + kHyoSj + "\r"}, A(79) + "\r\n" + kHyoSj + "\r\n", ""},
      {"character ending at 80", "CP932", {A(78) + kHyoSj + "\r"}, A(78) + kHyoSj + "\r\n\r\n", ""},
      {"lead and trail in two reads", "CP932", {"x\x95", "\x5C\r"}, "x" + kHyoSj + "\r\n", ""},
      {"backspace", "CP932", {"ab\bc\r"}, "ac\r\n", ""},
      {"backspace after a double-byte character", "CP932", {kHyoSj + "\bx\r"}, "\x95x\r\n", ""},
      {"backspace at line start", "CP932", {"x\r\b\by\r"}, "x\r\ny\r\n", ""},
      {"0, 10 and 26 ignored", "CP932", {std::string("a\0b\nc\x1a\r", 7)}, "abc\r\n", ""},
      {"13 as a trail byte", "CP932", {"\x81\r\r"}, "\x81\r\r\n", ""},
      {"backspace as a trail byte", "CP932", {"\x81\b"}, "", "\x81\b"},
      {"utf-8 at 78", "UTF-8", {A(78) + kHyoU8 + "\r"}, A(78) + "\r\n" + kHyoU8 + "\r\n", ""},
      {"utf-8 ending at 80", "UTF-8", {A(77) + kHyoU8}, A(77) + kHyoU8 + "\r\n", ""},
      {"utf-8 split over reads", "UTF-8", {"\xF0\x9F", "\x98", "\x80\r"}, kSmile + "\r\n", ""},
      {"utf-8 cut short by a line end", "UTF-8", {"\xE8\xA1\rz\r"}, "\xE8\xA1\r\nz\r\n", ""},
      {"utf-8 cut short at 79",
       "UTF-8",
       {A(79) + "\xE8\xA1" + "b"},
       A(79) + "\r\n",
       "\xE8\xA1"
       "b"},
      {"stray continuation bytes", "UTF-8", {"\x80\xBF\r"}, "\x80\xBF\r\n", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Log log(r.cp);
    for (const auto& f : r.feeds) log.assembler.Feed(f);
    EXPECT_EQ(log.text, r.log);
    EXPECT_EQ(log.assembler.Line(), r.line);
  }
}

// In the backspace row red begins at column 2; dropping "b" moves that start to column 1, so "c"
// is red. In the last row the 13 ends the title and still ends the line, which leaves an empty
// first line.
TEST(LineAssembler, ControlSequencesNeverReachTheLineAndTheirColoursGoWithIt) {
  const std::string red = "\x1b[01;31m\x1b[K", off = "\x1b[m\x1b[K";
  struct Row {
    const char* what;
    std::vector<std::string> feeds;
    std::string log;
    // What Runs() gives: a colour that spans two lines appears as two runs, one for each line.
    std::string runs;
  } rows[] = {
      {"gcc's colours", {red + "error:" + off + " x\r"}, "error: x\r\n", "[error:]"},
      {"a sequence split across reads", {"a\x1b[3", "1mb\x1b", "[0mc\r"}, "abc\r\n", "[b]"},
      {"sequences take no room in the 80 bytes",
       {A(40) + red + A(40) + off + "\r"},
       A(80) + "\r\n\r\n",
       "[" + A(40) + "]"},
      {"a colour goes on in the line a cut starts",
       {red + A(81) + off + "\r"},
       A(80) + "\r\na\r\n",
       "[" + A(80) + "][a]"},
      {"a colour goes on across line ends", {red + "a\rb\r" + off}, "a\r\nb\r\n", "[a][b]"},
      {"a backspace takes the style change back with it", {"ab\x1b[31m\bc\r"}, "ac\r\n", "[c]"},
      {"a title is no text", {"\x1b]0;make\x07ok\r"}, "ok\r\n", ""},
      {"an unended title ends at the line end", {"\x1b]0;make\rok\r"}, "\r\nok\r\n", ""},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Log log("UTF-8");
    for (const auto& f : r.feeds) log.assembler.Feed(f);
    EXPECT_EQ(log.text, r.log);
    EXPECT_EQ(log.Runs(), r.runs);
  }
}

TEST(LineAssembler, LinesCutByTheLimitAreMarked) {
  Log log("CP932");
  // 170 bytes (cut twice), 80 bytes and a line end (cut once, then an empty line), a
  // double-byte character that does not fit (the 79 bytes are cut), a short line.
  log.assembler.Feed(A(170) + "\r" + A(80) + "\r" + A(79) + kHyoSj + "\rshort\r");
  // The 170 bytes give cut lines at 0 and 82 and a rest of 10 bytes at 164, which ends at 176. The
  // 80 bytes are cut at 176, their empty line stands at 258, and the 79 bytes are cut at 260.
  EXPECT_EQ(log.cuts, (std::vector<size_t>{0, 82, 176, 260}));
  EXPECT_EQ(log.text.substr(260, 81), A(79) + "\r\n");
  log.assembler.Reset();
  log.cuts.clear();
  // These ten red bytes form no complete line, so the Reset below drops both them and their colour
  // before the sink sees anything.
  log.assembler.Feed("\x1b[31m" + A(10));
  log.assembler.Reset();  // a new run starts plain
  log.assembler.Feed(A(3) + "\r");
  EXPECT_EQ(log.styles.size(), 0u);
  EXPECT_TRUE(log.cuts.empty());
}

TEST(LineAssembler, WaitingLeadByteAndReset) {
  Log log("UTF-8");
  log.assembler.Feed("ab\xF0\x9F");
  EXPECT_EQ(log.assembler.LogLeadByte(), 0xF0);
  // The two waiting bytes are not part of the line yet, so only "ab" counts.
  EXPECT_EQ(log.assembler.LogLineLen(), 2);
  log.assembler.Reset();
  EXPECT_EQ(log.assembler.LogLeadByte(), 0);
  EXPECT_EQ(log.assembler.LogLineLen(), 0);
  log.assembler.Feed("\x98z\r");  // the old character is gone; its trail is a stray byte
  EXPECT_EQ(log.text, "\x98z\r\n");
}

TEST(LineAssembler, OneDeliveryPerFeedAndNoneForNothing) {
  Log log("UTF-8");
  log.assembler.Feed("");
  log.assembler.Feed("partial");
  // Neither an empty read nor an unfinished line completes anything, so the sink is not called.
  EXPECT_EQ(log.deliveries, 0);
  log.assembler.Feed(" line\rtwo\rthree\r");
  EXPECT_EQ(log.deliveries, 1);
  EXPECT_EQ(log.text, "partial line\r\ntwo\r\nthree\r\n");
}

// Compares the fast path for runs of plain bytes with the path that takes one byte at a time. The
// seed is fixed, so a failing round comes up again in the next run.
TEST(LineAssembler, FeedingAReadEqualsFeedingItsBytesOneByOne) {
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  // Ignored bytes, line controls, lead bytes of both code pages and possible trail bytes, mixed so
  // that characters are often broken off.
  const unsigned char specials[] = {0, 8, 10, 13, 26, 0x81, 0x95, 0xE3, 0xF0, 0x80, 0xA1, 'a'};
  for (const char* cp : {"CP932", "UTF-8"}) {
    for (int round = 0; round < 200; ++round) {
      std::string input;
      const int len = static_cast<int>(next() % 400);
      for (int i = 0; i < len; ++i) {
        // The low bits of this kind of generator repeat after short periods, so they are shifted
        // out.
        uint32_t r = next() >> 8;
        input += static_cast<char>(r % 3 == 0 ? specials[(r / 3) % sizeof specials] : 'A' + r % 26);
      }
      Log whole(cp), bytewise(cp);
      for (size_t at = 0; at < input.size();) {  // reads of random lengths
        size_t n = std::min<size_t>(input.size() - at, 1 + (next() >> 8) % 100);
        whole.assembler.Feed(std::string_view(input).substr(at, n));
        at += n;
      }
      for (char c : input) bytewise.assembler.AppendOutputChar(static_cast<unsigned char>(c));
      bytewise.assembler.Deliver();
      // Only the text is compared, not the number of deliveries, which differs between the two
      // ways of feeding.
      ASSERT_EQ(whole.text, bytewise.text) << cp << " round " << round;
      ASSERT_EQ(whole.assembler.Line(), bytewise.assembler.Line());
      ASSERT_EQ(whole.assembler.LogLeadByte(), bytewise.assembler.LogLeadByte());
    }
  }
}

TEST(LineAssembler, AnyBytesKeepLinesWithinTheLimitAndLoseNothing) {
  for (const char* cp : {"CP932", "UTF-8"}) {
    SCOPED_TRACE(cp);
    Log log(cp);
    std::string input;
    for (int round = 0; round < 50; ++round)
      for (int b = 0; b < 256; ++b) {
        // 7 is odd, so b * 7 takes each of the 256 values once in a round, and round shifts where
        // the sequence starts.
        int v = (b * 7 + round) & 0xFF;
        // Escape sequences are taken out on purpose: without ESC every byte is text.
        if (v != 8 && v != 13 && v != 0x1B) input += static_cast<char>(v);
      }
    // Megabytes without a line end.
    input += std::string(1 << 20, 'x');
    log.assembler.Feed(input);
    size_t kept = 0;
    for (size_t start = 0; start < log.text.size();) {
      // The input holds no 13, so each CR LF found here was added by a flush and marks a real line
      // end.
      size_t end = log.text.find("\r\n", start);
      ASSERT_NE(end, std::string::npos);
      EXPECT_LE(end - start, 80u);
      kept += end - start;
      start = end + 2;
    }
    // A waiting character is counted as one byte whatever its length, which the margin of 3 below
    // allows for.
    kept += log.assembler.Line().size() + (log.assembler.LogLeadByte() ? 1 : 0);
    size_t ignored = 0;
    for (char c : input) ignored += (c == 0 || c == 10 || c == 26);
    // Every byte reaches the log except 0, 10 and 26 (which a CP932 lead byte may still take
    // as its trail), and a waiting character holds at most 3 bytes.
    EXPECT_GE(kept + 3, input.size() - ignored);
    // The upper bound shows that no byte was stored twice.
    EXPECT_LE(kept, input.size());
  }
}

}  // namespace
}  // namespace mrv
