#include "core/command_args.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

const CodePage kSjis = CodePage::FromName("CP932");
const CodePage kUtf8 = CodePage::FromName("UTF-8");
using Names = std::vector<std::string>;

TEST(CommandArgs, ScanWindows) {
  const struct {
    Names args;
    Names folders;
    int pending;
  } rows[] = {
      {{}, {}, 0},
      {{"/X", "-v", "/Pfoo", "x", "-P"}, {}, 0},  // options and one-character arguments
      {{"a.mak", "b.mak"}, {}, 2},                // the later make file wins
      {{"a.mak", "/p=c:\\x", "/x"}, {"C:\\X"}, 1},
      {{"-p=", "/P=d:\\w\\"}, {"", "D:\\W\\"}, 0},
      {{"\x95\x5C", "\x95\x5C\x95\x5C"}, {}, 2},  // 表 alone is one character
      // Only single-byte letters are upper-cased: チ (0x83 0x61) does not become ア (0x83 0x41).
      {{"/p=c:\\\x83\x61"}, {"C:\\\x83\x61"}, 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    CommandArgs a = ScanCommandLine(r.args, PathStyle::Windows, kSjis);
    EXPECT_EQ(a.relocation_folders, r.folders);
    EXPECT_EQ(a.PendingArgIndex, r.pending);
  }
}

TEST(CommandArgs, ScanPosix) {
  const struct {
    Names args;
    Names folders;
    int pending;
    std::string pending_arg;
  } rows[] = {
      {{"-X", "-v", "-Pfoo", "x"}, {}, 0, ""},
      // An absolute make-file path begins with "/": it is a path here, not an option.
      {{"/home/u/Hello.MAK"}, {}, 1, "/home/u/Hello.MAK"},
      {{"/Pfoo", "-x"}, {}, 1, "/Pfoo"},
      {{"Rel/A.mak", "/p=/srv/Cat", "-P=", "b.mak"}, {"/srv/Cat", ""}, 4, "b.mak"},
      {{"\xE8\xA1\xA8"}, {}, 0, ""},  // one character of three bytes
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(::testing::PrintToString(r.args));
    CommandArgs a = ScanCommandLine(r.args, PathStyle::Posix, kUtf8);
    EXPECT_EQ(a.relocation_folders, r.folders);
    EXPECT_EQ(a.PendingArgIndex, r.pending);
    EXPECT_EQ(a.pending_arg, r.pending_arg);  // as typed, never upper-cased
  }
}

}  // namespace
}  // namespace mrv
