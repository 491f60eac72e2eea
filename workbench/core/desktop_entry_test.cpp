/*
 * Checks the quoting of Exec command lines, the paths they refuse, and the string escapes in both
 * directions. The expected values are C++ literals, so a backslash in the result is written twice
 * here.
 */
#include "core/desktop_entry.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

TEST(DesktopEntry, ExecCommandQuotesByTheDesktopRules) {
  struct Row {
    std::string program;
    std::optional<std::string> exec;
  } rows[] = {
      {"/opt/morvane/Morvane", "\"/opt/morvane/Morvane\" %f"},
      {"/home/u/my tools/Morvane", "\"/home/u/my tools/Morvane\" %f"},
      {"/a\"b/M", "\"/a\\\"b/M\" %f"},
      {"/a$HOME/`x`/M", "\"/a\\$HOME/\\`x\\`/M\" %f"},
      {"/a\\b/M", "\"/a\\\\b/M\" %f"},
      {"/100%/M", std::nullopt},
      {"/ツール/Morvane", "\"/ツール/Morvane\" %f"},
      {"/a\nb/M", std::nullopt},
      {"/a\tb/M", std::nullopt},
      {"/a\x7f/M", std::nullopt},
      {"/\x83\x63\x81\x5b\x83\x8b/M", std::nullopt},  // Shift-JIS bytes are no UTF-8
      {"/\xC0\xAF/M", std::nullopt},                  // overlong
      {"/\xED\xA0\x80/M", std::nullopt},              // surrogate
      {"", std::nullopt},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.program);
    EXPECT_EQ(DesktopExecCommand(r.program), r.exec);
  }
}

TEST(DesktopEntry, StringEscapes) {
  EXPECT_EQ(EscapeDesktopString("\"/a\\$b\" %f"), "\"/a\\\\$b\" %f");
  EXPECT_EQ(UnescapeDesktopString("\"/a\\\\$b\" %f"), "\"/a\\$b\" %f");
  // The unknown escape "\x" and the lone backslash at the end both come through as written.
  EXPECT_EQ(UnescapeDesktopString("a\\sb\\tc\\nd\\re\\x\\"), "a b\tc\nd\re\\x\\");
  // The text "\s" shows why escaping must double the backslash: otherwise it would read back as a
  // blank.
  for (std::string text : {"", "plain", "\\\\", "a\\b\\", "\\s"})
    EXPECT_EQ(UnescapeDesktopString(EscapeDesktopString(text)), text);
}

}  // namespace
}  // namespace mrv
