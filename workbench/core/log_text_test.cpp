#include "core/log_text.h"

#include <gtest/gtest.h>

#include "core/line_assembler.h"

namespace mrv {
namespace {

TEST(WrittenText, CutPiecesJoinedAndLineEndsAsTheBuildWroteThem) {
  const CodePage utf8 = CodePage::FromName("UTF-8"), cp932 = CodePage::FromName("CP932");
  const std::string long_line = std::string(75, 'a') + " did you mean 'name'?";
  struct Row {
    const char* name;
    const CodePage& cp;
    std::string output;  // UTF-8; converted for the CP932 rows
  } rows[] = {
      {"plain lines", utf8, "gcc -c a.c\na.c:3: error: x\n"},
      {"a cut line", utf8, long_line + "\nnext\n"},
      {"exactly 80 bytes then a line end", utf8, std::string(80, 'b') + "\n"},
      {"cut twice", utf8, std::string(200, 'c') + "\n"},
      {"multibyte character at the cut", utf8, std::string(79, 'd') + "エラー\n"},
      {"empty lines and tabs", utf8, "\n\tx\n\n"},
      {"CP932 at the cut", cp932, std::string(79, 'e') + "エラー：未定義\n"},
      {"unended last line", utf8, "abc\ndef"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const std::string output = &r.cp == &cp932 ? r.cp.FromUtf8(r.output) : r.output;
    ExecLogBuffer log;
    LineAssembler assembler([&](const LogBatch& batch) { log.Append(batch); }, r.cp);
    for (char c : output)
      assembler.AppendOutputChar(c == '\n' ? 13 : static_cast<unsigned char>(c));
    if (assembler.LogLineLen() > 0) assembler.FlushLogLine();  // the unended last line too
    assembler.Deliver();
    std::string expect = output;
    if (expect.back() != '\n') expect += '\n';
    EXPECT_EQ(WrittenText(log, 0, log.ByteSize()), expect);
  }
}

TEST(WrittenText, PartsOfTheLog) {
  const CodePage utf8 = CodePage::FromName("UTF-8");
  ExecLogBuffer log;
  LineAssembler assembler([&](const LogBatch& batch) { log.Append(batch); }, utf8);
  const std::string output = std::string(78, 'x') + "mean\rnext\r";
  for (char c : output) assembler.AppendOutputChar(static_cast<unsigned char>(c));
  assembler.Deliver();
  ASSERT_TRUE(log.IsCut(0));
  // From inside the first piece to inside the second: joined without the cut's line end.
  EXPECT_EQ(WrittenText(log, 76, log.LineStart(1) + 2), "xxmean");
  // A range that ends in a line end's bytes holds the line end; one that starts after the
  // line end's first byte does not.
  const size_t end1 = log.LineStart(1) + 2;
  EXPECT_EQ(WrittenText(log, log.LineStart(1), end1 + 1), "an\n");
  EXPECT_EQ(WrittenText(log, end1 + 1, log.ByteSize()), "next\n");
  EXPECT_EQ(WrittenText(log, 5, 5), "");
  EXPECT_EQ(WrittenText(log, 0, 1000000), std::string(78, 'x') + "mean\nnext\n");
  // Pasted text with lone CR and LF line ends.
  ExecLogBuffer pasted;
  pasted.SetText("a\rb\nc\r\n");
  EXPECT_EQ(WrittenText(pasted, 0, pasted.ByteSize()), "a\nb\nc\n");
}

TEST(WrittenUtf8, ValidTextAsItIsAndTheRestThroughTheConverter) {
  const CodePage utf8 = CodePage::FromName("UTF-8"), cp932 = CodePage::FromName("CP932");
  struct Row {
    std::string bytes;
    bool valid;
  } rows[] = {
      {"", true},
      {"plain ASCII text, longer than eight bytes", true},
      {"é ü エラー 😀 \x7F", true},
      {"\xC3", false},              // cut short
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // past U+10FFFF
      {"\xFF\xFE", false},
      {"abcdefgh\x80", false},
      {"\xEF\xBF\xBD", true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.bytes);
    EXPECT_EQ(IsValidUtf8(r.bytes), r.valid);
    ExecLogBuffer log;
    log.SetText(r.bytes);
    // The same text as the converter gives, valid or not.
    EXPECT_EQ(WrittenUtf8(log, 0, log.ByteSize(), utf8), utf8.ToUtf8(r.bytes));
  }
  ExecLogBuffer log;
  log.SetText(cp932.FromUtf8("エラー\r\n"));
  EXPECT_EQ(WrittenUtf8(log, 0, log.ByteSize(), cp932), "エラー\n");
}

}  // namespace
}  // namespace mrv
