#include "core/exec_log_buffer.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

std::vector<std::string> Lines(const ExecLogBuffer& b) {
  std::vector<std::string> out;
  for (size_t i = 0; i < b.LineCount(); ++i) out.emplace_back(b.Line(i));
  return out;
}

TEST(ExecLogBuffer, LinesAsAnEditBoxShowsThem) {
  struct Row { std::string text; std::vector<std::string> lines; } rows[] = {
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

}  // namespace
}  // namespace mrv
