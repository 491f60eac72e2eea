#include "core/control_sequences.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

TEST(StripControlSequences, LeavesThePlainText) {
  struct Row {
    std::string in, out;
  } rows[] = {
      {"plain text", "plain text"},
      {"\x1b[01m\x1b[Klz4.c:1270:5:\x1b[m\x1b[K warning", "lz4.c:1270:5: warning"},
      {"\x1b[38;5;196mred\x1b[0m", "red"},
      {"\x1b[38;2;255;0;0mtrue\x1b[39m", "true"},
      {"\x1b]0;title\x07" "after", "after"},
      {"\x1b]8;;file:///x\x1b\\link\x1b]8;;\x1b\\", "link"},
      {"\x1b(Bcharset", "charset"},
      {"a\x1b"
       "7b\x1b"
       "8c",
       "abc"},
      {"cut at the end \x1b[3", "cut at the end "},
      {"lone \x1b", "lone "},
      {"\xe6\x97\xa5\xe6\x9c\xac\x1b[31m\xe8\xaa\x9e", "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"},
      {"\x83\x5b\x1b[1m\x82\xa0", "\x83\x5b\x82\xa0"},
  };
  for (const Row& row : rows) EXPECT_EQ(StripControlSequences(row.in), row.out) << row.in;
}

}  // namespace
}  // namespace mrv
