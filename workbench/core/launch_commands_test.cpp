/*
 * Checks the exact text of the command lines, quotes included, and the choice of a terminal for
 * real program files. The line builders are tested on strings alone. The terminal test needs files
 * on disk: a script it writes into a temporary folder, and two recorder programs that sit side by
 * side.
 */
#include "core/launch_commands.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/mrv_error.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

TEST(LaunchCommands, ConsoleLines) {
  EXPECT_EQ(NyacusCommand("/mv/tools"), "\"/mv/tools/nyacus\" -r \"/mv/tools/_nya\"");
  EXPECT_EQ(NyacusCommand("/"), "\"/nyacus\" -r \"/_nya\"");
  // A quote inside the path is doubled, and the slash already at its end is not repeated.
  EXPECT_EQ(NyacusCommand("/my \"t\"/"), "\"/my \"\"t\"\"/nyacus\" -r \"/my \"\"t\"\"/_nya\"");
  EXPECT_EQ(ShellCommand("/bin/dash", "/bin/bash"), "\"/bin/dash\"");
  EXPECT_EQ(ShellCommand("", "/bin/bash"), "\"/bin/bash\"");
  EXPECT_EQ(ShellCommand("", ""), "\"/bin/sh\"");
}

TEST(LaunchCommands, FolderToolLines) {
  struct Case {
    const char* opt;
    const char* line;  // nullptr: format error
  };
  // "%%" gives one percent sign. A second %s finds no value left and %d does not fit a text value,
  // so both throw.
  const Case cases[] = {
      {"%s", "\"xdg-open\" \"/home/u/proj/\""},
      {"-COM2", "\"xdg-open\" -COM2"},
      {"-COM2 -P%s", "\"xdg-open\" -COM2 -P\"/home/u/proj/\""},
      {"100%% %s", "\"xdg-open\" 100% \"/home/u/proj/\""},
      {"-P%s -Q%s", nullptr},
      {"%d", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.opt);
    if (c.line) {
      EXPECT_EQ(FolderToolCommand("xdg-open", c.opt, "/home/u/proj/"), c.line);
    } else {
      EXPECT_THROW(FolderToolCommand("xdg-open", c.opt, "/home/u/proj/"), MrvError);
    }
  }
  // An empty prog still gives a pair of quotes, which keeps the folder as the second word.
  EXPECT_EQ(FolderToolCommand("", "%s", "/h/"), "\"\" \"/h/\"");
}

TEST(LaunchCommands, ConsoleProgramsRunInATerminal) {
  test::TempDir dir;
  test::WriteFile(dir.path() / "bin/tool.sh", "#!/bin/sh\n");
  ::chmod((dir.path() / "bin/tool.sh").c_str(), 0755);
  const std::string bin = dir / "bin";
  const std::string recorder = test::RecorderPath().string();
  const std::string gui = (test::RecorderPath().parent_path() / "mrv_gui_recorder").string();
  EXPECT_TRUE(RunsInTerminal("\"" + recorder + "\" x", dir.path().string(), ""));
  EXPECT_FALSE(RunsInTerminal("\"" + gui + "\" x", dir.path().string(), ""));
  // Looked for along the path, as the start looks for it.
  EXPECT_TRUE(RunsInTerminal("\"tool.sh\" -P", dir.path().string(), bin.c_str()));
  // A missing program and an empty name both give false, not an exception.
  EXPECT_FALSE(RunsInTerminal("\"missing\"", dir.path().string(), bin.c_str()));
  EXPECT_FALSE(RunsInTerminal("\"\" x", dir.path().string(), bin.c_str()));
}

}  // namespace
}  // namespace mrv
