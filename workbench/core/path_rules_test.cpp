/*
 * Pins the path rules with tables of inputs and expected texts, for both path styles. The code
 * page is passed explicitly in the calls, so the results do not depend on the current one. Windows
 * rows run under CP932, where names ending in byte 0x5C show whether separators are recognised by
 * character, while Posix rows run under UTF-8, with the backslash as an ordinary byte.
 */
#include "core/path_rules.h"

#include <gtest/gtest.h>

namespace mrv {
namespace {

const CodePage kSjis = CodePage::FromName("CP932");
const CodePage kUtf8 = CodePage::FromName("UTF-8");
constexpr auto W = PathStyle::Windows;
constexpr auto P = PathStyle::Posix;
// 表 and ソ in Shift-JIS: their second byte is the backslash code.
const std::string kHyo = "\x95\x5C";
const std::string kSo = "\x83\x5C";

struct Row {
  std::string in;
  std::string out;
};

TEST(PathRules, ResolveAgainstProgramFolderWindows) {
  // The base contributes the components Tools and Wb. "..\src\" removes Wb, adds src and keeps its
  // trailing separator, while the third ".." of "..\..\..\x" finds nothing left to remove and x
  // lands directly under the drive.
  const Row rows[] = {
      {"", "C:\\Tools\\Wb\\"},
      {"\\", "C:\\Tools\\Wb\\"},
      {"work", "C:\\Tools\\Wb\\work"},
      {"\\work", "C:\\Tools\\Wb\\work"},
      {"..\\src\\", "C:\\Tools\\src\\"},
      {"..\\..\\..\\x", "C:\\x"},
      {"D:\\Proj\\.\\src\\..\\", "D:\\Proj\\"},
      {"D:\\Proj\\src", "D:\\Proj\\src\\"},
      {"D:\\a\\\\b", "D:\\a\\b\\"},
      {"\\\\server\\share\\dir\\..\\x", "\\\\server\\share\\x\\"},
      // Not in the table but following from it: ... is a name, D:work is the drive root.
      {"...\\x", "C:\\Tools\\Wb\\...\\x"},
      {"D:work", "D:\\"},
      {kHyo + "\\" + kSo, "C:\\Tools\\Wb\\" + kHyo + "\\" + kSo},
      {kSo + "\\..", "C:\\Tools\\Wb"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(ResolvePath("C:\\Tools\\Wb", r.in, W, kSjis), r.out);
    // HomeFolderFor forwards to ResolvePath, so the same rows must hold for both, and the program
    // folder must stay the first argument.
    EXPECT_EQ(HomeFolderFor("C:\\Tools\\Wb", r.in, W, kSjis), r.out);
  }
}

TEST(PathRules, ResolveAgainstProgramFolderPosix) {
  // "./" and ".." differ in their ending: after "./" an empty last component remains and gives the
  // trailing separator, while ".." leaves none. "/" counts as absolute, so the base plays no part
  // in it.
  const Row rows[] = {
      {"", "/opt/Tools/Wb/"},
      {"./", "/opt/Tools/Wb/"},  // what the editor stores for an empty home folder
      {"/", "/"},                // a lone "/" is the root here
      {"work", "/opt/Tools/Wb/work"},
      {"../src/", "/opt/Tools/src/"},
      {"../../../../../x", "/x"},
      {"/srv/Proj/./src/../", "/srv/Proj/"},
      {"/srv/Proj/src", "/srv/Proj/src/"},
      {"/srv/a//b", "/srv/a/b/"},
      {"..", "/opt/Tools"},
      {"Work\\Dir", "/opt/Tools/Wb/Work\\Dir"},  // a backslash is an ordinary byte
      {"\xE8\xA1\xA8/x", "/opt/Tools/Wb/\xE8\xA1\xA8/x"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(ResolvePath("/opt/Tools/Wb", r.in, P, kUtf8), r.out);
    EXPECT_EQ(HomeFolderFor("/opt/Tools/Wb", r.in, P, kUtf8), r.out);
  }
}

TEST(PathRules, NormalizeKeepsDriveAndDoubleByteNames) {
  // Splitting by bytes would break the row with kSo and "..": 0x83 and an empty piece would become
  // two components, ".." would remove just the empty one, and 0x83 would stay in the result.
  const Row windows[] = {
      {"C:\\", "C:\\"},
      {"C:\\..", "C:\\"},
      {"C:\\" + kHyo + "\\x", "C:\\" + kHyo + "\\x"},
      {"C:\\" + kSo + "\\..\\x", "C:\\x"},
      {"C:\\a\\" + kHyo + "\\..", "C:\\a"},
      {"C:\\a\\\\..", "C:\\a"},  // ".." removes the empty component first
      {"C:", "C:\\"},
      {"\\\\srv\\share", "\\\\srv\\share\\"},
      {"\\\\srv\\share\\..\\..", "\\\\srv\\share\\"},
  };
  for (const auto& r : windows) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(NormalizePath(r.in, W, kSjis), r.out);
  }
  // Leading empty components add nothing to a result that is still empty, which is why "//a///b"
  // begins with a single separator.
  const Row posix[] = {
      {"/", "/"}, {"/..", "/"}, {"/a/./b/", "/a/b/"}, {"//a///b", "/a/b"}, {"/a/b/../../..", "/"},
  };
  for (const auto& r : posix) {
    SCOPED_TRACE(r.in);
    EXPECT_EQ(NormalizePath(r.in, P, kUtf8), r.out);
  }
}

TEST(PathRules, LeadingAndTrailingSeparators) {
  // The two functions treat an empty text differently: nothing is appended to it, but a separator
  // is put in front. NormalizePath needs the second behaviour to produce the bare root.
  EXPECT_EQ(AddTrailingBackslash("", W, kSjis), "");
  EXPECT_EQ(AddLeadingBackslash("", W, kSjis), "\\");
  EXPECT_EQ(AddTrailingBackslash("C:\\" + kHyo, W, kSjis), "C:\\" + kHyo + "\\");
  EXPECT_EQ(AddTrailingBackslash("C:\\" + kSo + "\\", W, kSjis), "C:\\" + kSo + "\\");
  EXPECT_EQ(StripLeadingBackslash("\\\\x", W, kSjis), "\\x");
  EXPECT_EQ(StripTrailingBackslash("C:\\" + kHyo, W, kSjis), "C:\\" + kHyo);
  // One separator goes per call, so a doubled one leaves a single one behind.
  EXPECT_EQ(StripTrailingBackslash("C:\\a\\\\", W, kSjis), "C:\\a\\");

  EXPECT_EQ(AddTrailingBackslash("", P, kUtf8), "");
  EXPECT_EQ(AddLeadingBackslash("", P, kUtf8), "/");
  EXPECT_EQ(AddLeadingBackslash("\\x", P, kUtf8), "/\\x");
  // In Posix style the final backslash belongs to the name, so the path still needs its "/".
  EXPECT_EQ(AddTrailingBackslash("/a\\", P, kUtf8), "/a\\/");
  EXPECT_EQ(AddTrailingBackslash("/a/", P, kUtf8), "/a/");
  EXPECT_EQ(StripLeadingBackslash("/a", P, kUtf8), "a");
  // The root is not protected: stripping it gives an empty text, which callers have to expect.
  EXPECT_EQ(StripTrailingBackslash("/", P, kUtf8), "");
}

TEST(PathRules, SplitCountsSeparatorsAndKeepsEveryComponent) {
  using V = std::vector<std::string>;
  EXPECT_EQ(SplitPath("abc", W, kSjis), V{});
  // "x" stands before the first separator and is dropped. Four separators give four components,
  // two of them empty.
  EXPECT_EQ(SplitPath("x\\a\\\\b\\", W, kSjis), (V{"a", "", "b", ""}));
  EXPECT_EQ(SplitPath("\\" + kSo + "\\" + kHyo, W, kSjis), (V{kSo, kHyo}));
  EXPECT_EQ(SplitPath("/a/b", P, kUtf8), (V{"a", "b"}));

  // More components than the original table held: all are kept, and ".." works across them.
  std::string deep_w = "C:", deep_p;
  for (int i = 0; i < 300; ++i) {
    deep_w += "\\d" + std::to_string(i);
    deep_p += "/d" + std::to_string(i);
  }
  EXPECT_EQ(SplitPath(deep_p, P, kUtf8).size(), 300u);
  // Guards the premise of this test: should the constant grow to 300 or more, the path above would
  // no longer be longer than the table.
  EXPECT_GT(300u, MaxPathComponents);
  EXPECT_EQ(NormalizePath(deep_w, W, kSjis), deep_w);
  // The ".." removes d299, so the expected text is the deep path up to its last separator,
  // followed by the new name.
  EXPECT_EQ(NormalizePath(deep_p + "/../x", P, kUtf8), deep_p.substr(0, deep_p.rfind('/')) + "/x");
}

TEST(PathRules, DriveAndFolderParts) {
  // FolderPart knows nothing of shares: for "\\srv\share" it goes up to "\\srv", although
  // DrivePart treats the whole text as the drive. For "C:work" the colon is the last delimiter and
  // stays in the folder.
  const struct {
    std::string path, drive, folder;
  } windows[] = {
      {"C:\\work", "C:", "C:\\"},
      {"C:\\work\\app", "C:", "C:\\work"},
      {"C:", "C:", "C:"},
      {"C:work", "C:", "C:"},
      {"\\\\srv\\share\\dir", "\\\\srv\\share", "\\\\srv\\share"},
      {"\\\\srv\\share", "\\\\srv\\share", "\\\\srv"},
      {"\\work", "", "\\"},
      {"work", "", ""},
      {"C:\\" + kHyo, "C:", "C:\\"},  // 0x5C trail is no separator
      {"C:\\" + kSo + "\\x", "C:", "C:\\" + kSo},
      {"\\\\" + kSo + "\\s\\d", "\\\\" + kSo + "\\s", "\\\\" + kSo + "\\s"},
  };
  for (const auto& r : windows) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(DrivePart(r.path, W, kSjis), r.drive);
    EXPECT_EQ(FolderPart(r.path, W, kSjis), r.folder);
  }
  // There is no drive column because the Posix drive part is empty for all rows. The colon in
  // "C:x" is an ordinary character, so that path has no folder.
  const struct {
    std::string path, folder;
  } posix[] = {
      {"/home/u/proj", "/home/u"}, {"/proj", "/"}, {"/", "/"}, {"proj", ""}, {"C:x", ""},
      {"//srv/share", "//srv"},
  };
  for (const auto& r : posix) {
    SCOPED_TRACE(r.path);
    EXPECT_EQ(DrivePart(r.path, P, kUtf8), "");
    EXPECT_EQ(FolderPart(r.path, P, kUtf8), r.folder);
  }
}

TEST(PathRules, FilesBesideTheProgram) {
  EXPECT_EQ(ProgramPathWithExtension("C:\\Tools\\Wb\\Morvane.exe", ".ini", W, kSjis),
            "C:\\Tools\\Wb\\Morvane.ini");
  // The full stop in the folder "a.b" must survive, as the last component has no extension to
  // replace.
  EXPECT_EQ(ProgramPathWithExtension("C:\\a.b\\Morvane", ".env", W, kSjis), "C:\\a.b\\Morvane.env");
  EXPECT_EQ(ProgramPathWithExtension("/opt/wb/Morvane", ".ini", P, kUtf8), "/opt/wb/Morvane.ini");
  EXPECT_EQ(ProgramPathWithExtension("/opt/w.b/Morvane.bin", ".txt", P, kUtf8),
            "/opt/w.b/Morvane.bin.txt");
}

}  // namespace
}  // namespace mrv
