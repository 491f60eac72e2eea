// The example catalogue, environment file and projects of the staged program folder: they read
// as the workbench reads them, and the example builds print real diagnostics.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>

#include "core/atomic_file.h"
#include "core/catalogue.h"
#include "core/path_rules.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

namespace fs = std::filesystem;
const CodePage kUtf8 = CodePage::FromName("UTF-8");

fs::path SourceExamples() {
  return fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
}

// Runs a shell command in folder and returns its output (standard error included) and status.
std::pair<std::string, int> RunShell(const fs::path& folder, const std::string& command) {
  std::string line = "cd '" + folder.string() + "' && " + command + " 2>&1";
  FILE* p = popen(line.c_str(), "r");
  std::string out;
  std::array<char, 4096> buf;
  size_t n;
  while ((n = fread(buf.data(), 1, buf.size(), p)) > 0) out.append(buf.data(), n);
  int status = pclose(p);
  return {out, WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(Examples, CatalogueAndEnvironmentFileAreInTheWrittenForm) {
  std::string ini_bytes, env_bytes;
  ASSERT_TRUE(ReadWholeFile((SourceExamples() / "Morvane.ini").string(), ini_bytes));
  ASSERT_TRUE(ReadWholeFile((SourceExamples() / "Morvane.env").string(), env_bytes));
  IniFile ini = IniFile::Parse(ini_bytes, kUtf8);
  EXPECT_EQ(ini.Serialize(), ini_bytes);  // exactly as the workbench would write it
  IniFile env = IniFile::Parse(env_bytes, kUtf8);
  auto choices = EnvChoiceList(env, kUtf8);
  EXPECT_EQ(choices, (std::vector<std::string>{"(None)", "GCC", "CHECK", "DISTCC", "DISTCC-PUMP",
                                               "DISTCC-CCACHE", "ICECC"}));
  EXPECT_TRUE(env.SectionExists("COMMON"));
  EXPECT_EQ(env.ReadString("COMMON", "MRVINIDIR"), "");  // the catalogue stays beside the program

  // Every project selects an existing set, and its make file is in its home folder.
  const fs::path stage = test::StageDir();
  ASSERT_FALSE(stage.empty());
  for (const std::string& name : ini.ReadSections()) {
    SCOPED_TRACE(name);
    auto e = ReadProjectEntry(ini, name);
    ASSERT_TRUE(e);
    EXPECT_NE(std::find(choices.begin(), choices.end(), e->EnvSelect), choices.end());
    std::string home = HomeFolderFor(stage.string(), e->WorkFolder, PathStyle::Posix, kUtf8);
    EXPECT_EQ(home.back(), '/');
    EXPECT_TRUE(fs::is_regular_file(home + e->MakeFile));
  }
  for (const char* f : {"Morvane.ini", "Morvane.env", "readme.txt", "Morvane.txt"})
    EXPECT_TRUE(fs::is_regular_file(stage / f)) << f;
}

TEST(Examples, BuildsPrintDiagnosticsInBothForms) {
  if (RunShell(".", "command -v make && command -v cc").second != 0)
    GTEST_SKIP() << "no make or cc";
  ASSERT_FALSE(test::StageDir().empty());
  test::TempDir dir;
  fs::copy(test::StageDir() / "examples", dir.path(), fs::copy_options::recursive);
  const fs::path hello = dir.path() / "hello";

  auto [out, code] = RunShell(hello, "LC_ALL=C make -f hello.mak");
  EXPECT_NE(code, 0);
  EXPECT_NE(out.find("hello.c:10:9: warning: unused variable 'repeat'"), std::string::npos) << out;
  EXPECT_NE(out.find("greet.c:8:28: error: 'nmae' undeclared"), std::string::npos) << out;

  auto [check, check_code] = RunShell(hello, "CHECK_WIDTH=80 make -f check.mak");
  EXPECT_NE(check_code, 0);
  EXPECT_NE(check.find("\nhello.c(1) : warning: line of 91 characters (limit 80)\n"),
            std::string::npos)
      << check;
  EXPECT_NE(check.find("\nhello.c(10) : warning: note left in the code\n"), std::string::npos)
      << check;

  auto [tidy, tidy_code] = RunShell(dir.path() / "tidy", "make");
  EXPECT_EQ(tidy_code, 0) << tidy;
  EXPECT_EQ(tidy.find("warning"), std::string::npos) << tidy;
  EXPECT_NE(tidy.find("tidy: built and started with 2 argument(s)"), std::string::npos);
}

// The distributed example builds with any compiler as CC, the sets only choose where: one
// warning, nothing else, and a working program.
TEST(Examples, DistributedBuildsWithItsOneWarning) {
  if (RunShell(".", "command -v make && command -v gcc").second != 0)
    GTEST_SKIP() << "no make or gcc";
  test::TempDir dir;
  fs::copy(SourceExamples() / "projects" / "distributed", dir.path(), fs::copy_options::recursive);
  auto [out, code] = RunShell(dir.path(), "LC_ALL=C make -f distributed.mak -j4 CC=gcc");
  ASSERT_EQ(code, 0) << out;
  size_t warnings = 0;
  for (size_t at = out.find("warning:"); at != std::string::npos; at = out.find("warning:", at + 1))
    ++warnings;
  EXPECT_EQ(warnings, 1u) << out;
  EXPECT_NE(out.find("lib/table.c:17:23: warning: comparison of integer expressions of different "
                     "signedness: 'int' and 'size_t' {aka 'long unsigned int'} [-Wsign-compare]"),
            std::string::npos)
      << out;
  EXPECT_EQ(out.find("error"), std::string::npos) << out;
  auto [counted, run_code] = RunShell(dir.path(), "echo 'b a b c b a' | ./wordcount -n 2");
  EXPECT_EQ(run_code, 0);
  EXPECT_EQ(counted, "      3 b\n      2 a\n");
}

}  // namespace
}  // namespace mrv
