/*
 * Checks LaunchProcess by starting real programs and reading the traces they leave: recordings,
 * files, pipe bytes, exit codes and the boxes a scripted dialog service collects. Most cases
 * preset the exit code to 99, a value none of the scripts returns, so an expected 0 must have been
 * written by the call. Environment variables are changed in the test process itself, because a
 * launch without a block inherits them, and are put back afterwards. The quit case drives a
 * separate probe program and reads its report from a pipe, while the terminal-hold case forks and
 * runs the hold prefix directly, without LaunchProcess.
 */
#include "platform/process_launch.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>
#include <cstdlib>
#include <set>
#include <sstream>

#include "core/codepage.h"
#include "core/quoting.h"
#include "core/spawn.h"
#include "platform/dialog_service.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

// The mode is set explicitly because a script needs its execute bit to be started; a file written
// by WriteFile alone serves as the one that cannot be.
void WriteScript(const std::filesystem::path& path, const std::string& body) {
  test::WriteFile(path, body);
  chmod(path.c_str(), 0755);
}

// Quoting turns the script into a single word of the command line, so its blanks, semicolons and
// inner quotes reach the shell as one -c argument.
std::string Sh(const std::string& script) { return "/bin/sh -c " + QuoteText(script); }

// Only the end is trimmed, so "folder\n" compares equal to "folder". Testing for empty first keeps
// back() valid when the whole text is blanks.
std::string Trimmed(std::string s) {
  while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
  return s;
}

// Gives each test a temporary folder that serves as the work folder and a dialog service that
// records boxes. Tests that loop over rows clear the recorded boxes first, so "exactly one box"
// holds for each row.
class LaunchProcessTest : public ::testing::Test {
 protected:
  // Waited launches run a nested event loop and the tests set Qt timers, so the application object
  // has to exist before the test body.
  void SetUp() override { test::EnsureApplication(); }
  std::string Folder() const { return dir_.path().string(); }
  std::string Record() const { return dir_ / "rec.log"; }
  // The recorder, run with the given arguments, recording into Record().
  std::string RecorderLine(const std::string& args) const {
    // Only the program path is quoted here. The arguments are added as they are, so a test can
    // pass its own quoting through to the splitter.
    return QuoteText(test::RecorderPath().string()) + " " + args;
  }
  test::TempDir dir_;
  ScriptedDialogService dialogs_;
};

TEST_F(LaunchProcessTest, RefusesAFolderThatIsNoFolder) {
  test::WriteFile(dir_ / "plain.txt", "x");
  // Three ways not to be a folder: an empty name, a name that exists but is a plain file, and a
  // name that does not exist.
  const std::string folders[] = {"", dir_ / "plain.txt", dir_ / "missing"};
  for (const auto& folder : folders) {
    SCOPED_TRACE(folder);
    dialogs_.Clear();
    uint32_t code = 99;
    // The launch passes no block, so a recorder started by mistake would inherit this and leave a
    // recording; the empty record at the end of the loop proves nothing ran.
    setenv("MRV_RECORD_FILE", Record().c_str(), 1);
    LaunchProcess(RecorderLine("x"), folder, std::nullopt, code, true, std::nullopt);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.shown()[0].kind, ShownDialog::Kind::Message);
    // Only the fixed Japanese part is converted to the code page; the folder follows byte for byte
    // as it was given.
    EXPECT_EQ(dialogs_.shown()[0].text,
              CodePage::Current().FromUtf8("作業フォルダが不正です-->") + folder);
    EXPECT_TRUE(test::ReadRecordings(Record()).empty());
  }
  unsetenv("MRV_RECORD_FILE");
}

TEST_F(LaunchProcessTest, FailedStartShowsErrnoBox) {
  // Written without the execute bit, so the file is found but cannot be run: EACCES, where a name
  // that leads to no file gives ENOENT. An empty command line has no program word and is reported
  // as ENOENT too.
  test::WriteFile(dir_ / "notexec", "echo hi\n");
  struct Row {
    std::string line;
    int error;
  } rows[] = {
      {"mrv_no_such_program_here arg", ENOENT},
      {"/no/such/dir/prog", ENOENT},
      {"", ENOENT},
      {"./notexec", EACCES},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    dialogs_.Clear();
    uint32_t code = 99;
    LaunchProcess(r.line, Folder(), std::nullopt, code, true, std::nullopt);
    EXPECT_EQ(code, 0u);
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    const ShownDialog& box = dialogs_.shown()[0];
    EXPECT_EQ(box.caption,
              CodePage::Current().FromUtf8("CreateProcess異常 (") + std::to_string(r.error) + ")");
    EXPECT_EQ(box.text, SysErrorMessage(r.error));
    EXPECT_EQ(box.icon, MsgIcon::Error);
    EXPECT_EQ(box.buttons, MsgButtons::Ok);
  }
  // The loop compares the box with SysErrorMessage itself, so one literal is needed to pin what
  // that function returns.
  EXPECT_EQ(SysErrorMessage(ENOENT), "No such file or directory");
}

TEST_F(LaunchProcessTest, StartsWithArgumentsFolderAndExactEnvironment) {
  // The NULs are added as single characters because a string literal converted to std::string
  // would stop at the first one. The last two are the end of "EMPTY=" and the end of the block.
  std::string block = std::string("MRV_RECORD_FILE=") + Record() + '\0' + "B=two words" + '\0' +
                      "EMPTY=" + '\0' + '\0';
  uint32_t code = 99;
  // Inside a quoted word a doubled quote stands for one quote, so the third argument arrives as
  // say "hi".
  LaunchProcess(RecorderLine("plain \"with blank\" \"say \"\"hi\"\"\""), Folder(), block, code,
                true, std::nullopt);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{});
  auto recs = test::ReadRecordings(Record());
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].args, (std::vector<std::string>{"plain", "with blank", "say \"hi\""}));
  // The temporary folder may be reached through a symbolic link, while the program reports its
  // resolved folder; canonical makes the two comparable.
  EXPECT_EQ(recs[0].cwd, std::filesystem::canonical(dir_.path()).string());
  // Comparing the whole list shows both that the entry with an empty value survives and that
  // nothing inherited is mixed in.
  EXPECT_EQ(recs[0].env_lines,
            (std::vector<std::string>{"MRV_RECORD_FILE=" + Record(), "B=two words", "EMPTY="}));

  // No block: the workbench's own environment.
  setenv("MRV_RECORD_FILE", Record().c_str(), 1);
  setenv("MRV_LAUNCH_MARK", "inherited", 1);
  LaunchProcess(RecorderLine(""), Folder(), std::nullopt, code, true, std::nullopt);
  unsetenv("MRV_RECORD_FILE");
  unsetenv("MRV_LAUNCH_MARK");
  recs = test::ReadRecordings(Record());
  // Recordings add up in the same file, so the second run is found at index 1.
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[1].env["MRV_LAUNCH_MARK"], "inherited");
}

// An exit status keeps only its low eight bits, so 259 becomes 259 - 256 = 3. The last two scripts
// signal their own shell, the process waited for, and give 128 + 15 = 143 and 128 + 9 = 137.
TEST_F(LaunchProcessTest, ExitCodesOfAWaitedRun) {
  struct Row {
    std::string script;
    uint32_t code;
  } rows[] = {
      {"exit 0", 0},
      {"exit 7", 7},
      {"exit 255", 255},
      {"exit 259", 3},
      {"kill -TERM $$", 128 + 15},
      {"kill -KILL $$", 128 + 9},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.script);
    uint32_t code = 99;
    LaunchProcess(Sh(r.script), Folder(), std::nullopt, code, true, std::nullopt);
    EXPECT_EQ(code, r.code);
  }
}

TEST_F(LaunchProcessTest, WaitClearReturnsAtOnceWithZero) {
  uint32_t code = 99;
  std::string flag = dir_ / "done";
  // The flag appears only after 0.3 s, so its absence right after the call shows that the call did
  // not wait. The script's code 5 must not reach the caller, who gets 0.
  LaunchProcess(Sh("sleep 0.3; echo > " + QuoteText(flag) + "; exit 5"), Folder(), std::nullopt,
                code, false, std::nullopt);
  EXPECT_EQ(code, 0u);
  EXPECT_FALSE(std::filesystem::exists(flag));  // still running when the call returned
  // Looks every 10 ms for at most 5 s, which also keeps the temporary folder in place until the
  // script has written into it.
  for (int i = 0; i < 500 && !std::filesystem::exists(flag); ++i) usleep(10000);
  EXPECT_TRUE(std::filesystem::exists(flag));
}

TEST_F(LaunchProcessTest, WindowTimersFireDuringTheWaitAndHandlersMayNest) {
  bool dispatched_first = false;
  // A timer of 0 ms is due at once but fires only when events are dispatched, so the flag stays
  // false if the launch blocks without doing so.
  QTimer::singleShot(0, [&] { dispatched_first = true; });
  int ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
  timer.start(20);

  // A handler inside the wait starts a longer waited run; the outer call returns only after it.
  bool inner_done = false;
  uint32_t inner_code = 0;
  // Fires at about 50 ms and waits 0.4 s, so it ends near 450 ms, while the outer program has
  // ended at 200 ms. The outer loop cannot return before this handler has left the stack, and each
  // call must keep its own exit code: 4 inside, 6 outside.
  QTimer::singleShot(50, [&] {
    LaunchProcess(Sh("sleep 0.4; exit 4"), Folder(), std::nullopt, inner_code, true, std::nullopt);
    inner_done = true;
  });
  uint32_t code = 99;
  LaunchProcess(Sh("sleep 0.2; exit 6"), Folder(), std::nullopt, code, true, std::nullopt);
  EXPECT_TRUE(dispatched_first);
  EXPECT_TRUE(inner_done);
  EXPECT_EQ(inner_code, 4u);
  EXPECT_EQ(code, 6u);
  // 450 ms at 20 ms a tick would give about 22 ticks, so 10 leaves more than half to spare.
  EXPECT_GE(ticks, 10);  // 0.45 s of waiting at 20 ms a tick, with room for a slow machine
}

TEST_F(LaunchProcessTest, OnlyThePassedDescriptorReachesTheProgram) {
  // dup2 leaves the new descriptor open across exec, so 150 disappears from the program only if
  // the launch closes it itself.
  int leaked = dup2(open("/dev/null", O_RDONLY), 150);  // not close-on-exec on purpose
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  // Marked close-on-exec, so the launch has to make 151 inheritable, and at the same number, for
  // the script's write to work.
  int passed = dup3(fds[1], 151, O_CLOEXEC);
  close(fds[1]);
  std::string out = dir_ / "fds.txt";
  uint32_t code = 99;
  // The listing names the shell's own /proc entry through $$, so the descriptor ls opens to read
  // the folder does not show up in it.
  LaunchProcess(Sh("exec > " + QuoteText(out) + "; ls /proc/$$/fd; echo relay > /dev/fd/151"),
                Folder(), std::nullopt, code, true, std::nullopt, passed);
  close(passed);
  close(leaked);
  char buf[16] = {};
  // "relay" and its line break make 6 bytes. The buffer starts as zeros, so what was read is
  // already a terminated string.
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "relay\n");
  close(fds[0]);
  // A set makes the comparison independent of the order in which ls prints, which sorts by text
  // and not by number.
  std::set<std::string> listed;
  std::istringstream in(test::ReadFile(out));
  for (std::string fd; in >> fd;) listed.insert(fd);
  EXPECT_EQ(listed, (std::set<std::string>{"0", "1", "2", "151"}));
}

TEST_F(LaunchProcessTest, TitleSelectsNullOrInheritedStandardHandles) {
  std::string out = dir_ / "std.txt";
  // Descriptor 1 is left out because the script redirects it to the output file; 0 and 2 still
  // show what the launch set up.
  std::string script = "readlink /proc/$$/fd/0 /proc/$$/fd/2 > " + QuoteText(out);
  uint32_t code;
  LaunchProcess(Sh(script), Folder(), std::nullopt, code, true, std::nullopt);
  EXPECT_EQ(test::ReadFile(out), "/dev/null\n/dev/null\n");

  char own0[512] = {}, own2[512] = {};
  // readlink adds no terminating NUL, so one byte of the zeroed buffer is held back for it.
  ASSERT_GT(readlink("/proc/self/fd/0", own0, sizeof own0 - 1), 0);
  ASSERT_GT(readlink("/proc/self/fd/2", own2, sizeof own2 - 1), 0);
  // An empty title is still a given one: having a value, not its text, selects the inherited
  // handles.
  LaunchProcess(Sh(script), Folder(), std::nullopt, code, true, std::string());
  EXPECT_EQ(test::ReadFile(out), std::string(own0) + "\n" + own2 + "\n");
}

TEST_F(LaunchProcessTest, ProgramLookupPrefersTheWorkingFolderThenPath) {
  test::TempDir bin;
  // "mrvtool" exists in both places and each copy writes its own word, so out.txt tells which one
  // ran. "mrvother" exists only in the PATH folder and shows the fallback.
  WriteScript(bin.path() / "mrvtool", "#!/bin/sh\necho path > out.txt\n");
  WriteScript(bin.path() / "mrvother", "#!/bin/sh\necho path > out.txt\n");
  WriteScript(dir_.path() / "mrvtool", "#!/bin/sh\necho folder > out.txt\n");
  WriteScript(dir_.path() / "sub" / "nobang", "echo \"relative $1\" > out.txt\n");
  std::string old_path = std::getenv("PATH");
  // The extra folder goes to the front of PATH, so the work folder's copy wins even over the first
  // PATH entry.
  setenv("PATH", (bin.path().string() + ":" + old_path).c_str(), 1);
  struct Row {
    std::string line, out;
  } rows[] = {
      {"mrvtool", "folder"},
      {"mrvother", "path"},
      {"sub/nobang x", "relative x"},  // relative to the folder; no "#!" line runs under sh
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.line);
    uint32_t code = 99;
    LaunchProcess(r.line, Folder(), std::nullopt, code, true, std::nullopt);
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(Trimmed(test::ReadFile(dir_ / "out.txt")), r.out);
  }
  setenv("PATH", old_path.c_str(), 1);
  EXPECT_TRUE(dialogs_.shown().empty());
}

TEST_F(LaunchProcessTest, ConsoleProgramRunsInATerminalBearingTheTitle) {
  // A stand-in terminal: records its title, runs what follows -e, ends with its own code.
  test::TempDir bin;
  // The terminal is called as -T title -e program..., so shifting 3 leaves the program and its
  // arguments. It exits with 0 whatever the program returned, so a reported 9 can only come from
  // the program.
  WriteScript(bin.path() / "fake-term",
              "#!/bin/sh\n[ \"$1\" = -T ] && printf '%s' \"$2\" > \"$MRV_TITLE_FILE\"\n"
              "shift 3\n\"$@\"\nexit 0\n");
  setenv("TERMINAL", (bin.path() / "fake-term").c_str(), 1);
  std::string title_file = dir_ / "title.txt";
  setenv("MRV_TITLE_FILE", title_file.c_str(), 1);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  uint32_t code = 99;
  std::string title = "proj - MorvaneW";
  // The descriptor has to survive two steps, from the launch into the terminal and from there into
  // the program, and keep its number, since the script writes to that number.
  LaunchProcess(Sh("echo relayed >&" + std::to_string(fds[1]) + "; exit 9"), Folder(), std::nullopt,
                code, true, title, fds[1], true);
  close(fds[1]);
  unsetenv("TERMINAL");
  unsetenv("MRV_TITLE_FILE");
  EXPECT_EQ(code, 9u);  // the program's code, not the terminal's
  EXPECT_EQ(test::ReadFile(title_file), title);
  char buf[16] = {};
  EXPECT_EQ(read(fds[0], buf, sizeof buf), 8);
  EXPECT_STREQ(buf, "relayed\n");
  close(fds[0]);
}

TEST_F(LaunchProcessTest, AWatchedProgramCanBeStopped) {
  // Directly, and inside a terminal (a stand-in that runs what follows -e), where the stop
  // reaches the program the terminal runs, even when asked before the program reported.
  test::TempDir bin;
  WriteScript(bin.path() / "fake-term", "#!/bin/sh\nshift 3\n\"$@\"\nexit 0\n");
  WriteScript(bin.path() / "slow-term", "#!/bin/sh\nsleep 0.3\nshift 3\n\"$@\"\nexit 0\n");
  // A stop that waited for the report may arrive before the program's own handler is set.
  struct Row {
    const char* terminal;
    int stop_after_ms;
    std::set<uint32_t> codes;
  } rows[] = {{nullptr, 200, {7}}, {"fake-term", 200, {7}}, {"slow-term", 0, {7, 143}}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.terminal ? r.terminal : "none");
    if (r.terminal) setenv("TERMINAL", (bin.path() / r.terminal).c_str(), 1);
    LaunchWatch watch;
    // Before the launch nothing is waited for, so the watch has nothing to signal and says so.
    EXPECT_FALSE(watch.Stop());
    bool running_then = false;
    // Runs inside the wait's nested loop. For "slow-term" it fires at 0 ms, while the terminal
    // sleeps 0.3 s before it runs anything, so the request has to be kept until the program has
    // reported itself.
    QTimer::singleShot(r.stop_after_ms, [&] {
      running_then = watch.running();
      watch.Stop();
    });
    uint32_t code = 99;
    // A shell runs its trap only once the current command has ended, so sleeps of 0.05 s keep the
    // reaction quick. The trap turns SIGTERM into exit code 7; a signal that arrives before the
    // trap is set gives 128 + 15 = 143.
    LaunchProcess(Sh("trap 'exit 7' TERM; while :; do sleep 0.05; done"), Folder(), std::nullopt,
                  code, true, r.terminal ? std::optional<std::string>("t") : std::nullopt, -1,
                  r.terminal != nullptr, &watch);
    unsetenv("TERMINAL");
    EXPECT_TRUE(running_then);
    EXPECT_TRUE(r.codes.count(code)) << code;
    // The launch must let go of the watch when it returns, so that a later Stop finds no program.
    EXPECT_FALSE(watch.running());
    EXPECT_FALSE(watch.Stop());
  }
  EXPECT_TRUE(dialogs_.shown().empty());
}

// A project that holds a file named like a terminal emulator never gets it run: the terminal
// is looked for along the absolute folders of PATH only.
TEST_F(LaunchProcessTest, TheTerminalIsNeverAFileOfTheWorkingFolder) {
  test::TempDir bin;
  // Each planted script appends to this one file, so its mere existence at the end would show that
  // one of them ran.
  const std::string planted = dir_ / "planted.log";
  for (const char* name : {"mrv-term", "x-terminal-emulator", "xterm"})
    WriteScript(dir_ / name, "#!/bin/sh\necho ran >> '" + planted + "'\n");
  WriteScript(bin.path() / "mrv-term", "#!/bin/sh\nshift 3\nexec \"$@\"\n");
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  // A bare name, not a path, so it has to be looked up, and the work folder holds a file of
  // exactly that name.
  setenv("TERMINAL", "mrv-term", 1);
  setenv("MRV_RECORD_FILE", Record().c_str(), 1);
  struct Row {
    std::string path;
    bool runs;
  } rows[] = {
      {".:" + saved_path + ":" + bin.path().string(), true},  // "." skipped, found in bin
      {"", false},
      {".", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.path);
    // The recorder adds to its file, so the old one goes first and the count speaks for this row
    // alone.
    std::filesystem::remove(Record());
    dialogs_.Clear();
    setenv("PATH", row.path.c_str(), 1);
    uint32_t code = 99;
    // With PATH empty or "." there is no absolute folder to search, so no terminal is found: the
    // launch shows one box and the recorder stays unrun. The first row reaches the bin folder at
    // the end of PATH.
    LaunchProcess(RecorderLine("x"), Folder(), std::nullopt, code, true, std::string("t"), -1,
                  true);
    setenv("PATH", saved_path.c_str(), 1);
    EXPECT_EQ(test::ReadRecordings(Record()).size(), row.runs ? 1u : 0u);
    EXPECT_EQ(dialogs_.shown().size(), row.runs ? 0u : 1u);
  }
  unsetenv("TERMINAL");
  unsetenv("MRV_RECORD_FILE");
  EXPECT_FALSE(std::filesystem::exists(planted));
}

TEST_F(LaunchProcessTest, ATerminalThatNeverRunsTheProgramIsAFailedStart) {
  test::TempDir bin;
  // This terminal ends without touching what follows -e. Its own code 1 must not be taken for the
  // program's, so the caller sees 0 and the box for ENXIO, which is 6.
  WriteScript(bin.path() / "broken-term", "#!/bin/sh\necho 'cannot open display' >&2\nexit 1\n");
  setenv("TERMINAL", (bin.path() / "broken-term").c_str(), 1);
  setenv("MRV_RECORD_FILE", Record().c_str(), 1);
  uint32_t code = 99;
  LaunchProcess(RecorderLine("x"), Folder(), std::nullopt, code, true, std::string("t"), -1, true);
  unsetenv("TERMINAL");
  unsetenv("MRV_RECORD_FILE");
  EXPECT_EQ(code, 0u);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].caption, CodePage::Current().FromUtf8("CreateProcess異常 (6)"));
  EXPECT_EQ(dialogs_.shown()[0].text, SysErrorMessage(ENXIO));
  EXPECT_TRUE(test::ReadRecordings(Record()).empty());
}

// The application quits 300 ms into the wait (in a process of its own): an unwatched wait
// (a viewer) ends at once and leaves its program alone; a watched one stops its program and
// ends within the quit's deadline, whatever the program does.
TEST_F(LaunchProcessTest, AQuitEndsEveryWaitWithinItsDeadline) {
  const std::string pid_file = dir_ / "pid";
  // exec lets sleep take over the shell's process, so the number in the pid file is that of the
  // program launched. In the third row the ignored SIGTERM stays ignored across exec, so both stop
  // signals do nothing and the wait runs to its 4.3 s limit, inside the 4200 to 5000 ms allowed;
  // the program then lives on.
  struct Row {
    const char* mode;
    std::string script;
    uint32_t code;
    int min_ms, max_ms;
    bool left_running;
  } rows[] = {
      {"unwatched", "echo $$ > " + pid_file + "; exec sleep 30", 0, 0, 300, true},
      {"watched", "echo $$ > " + pid_file + "; exec sleep 30", 143, 0, 300, false},
      {"watched", "echo $$ > " + pid_file + "; trap '' TERM; exec sleep 30", 0, 4200, 5000, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.mode) + ": " + r.script);
    std::filesystem::remove(pid_file);
    int out[2];
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    SpawnRequest req;
    req.program = MRV_LAUNCH_QUIT_PROBE;
    req.argv = {req.program, r.mode, Sh(r.script), Folder()};
    req.stdout_fd = out[1];
    SpawnResult probe = Spawn(req);
    // The read loop below ends only when no write end is open any more, so the test's own copy has
    // to go first.
    close(out[1]);
    ASSERT_GT(probe.pid, 0);
    std::string printed;
    char buf[128];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) printed.append(buf, n);
    close(out[0]);
    EXPECT_EQ(WaitForChild(probe.pid), 0);
    std::istringstream in(printed);
    uint32_t code = 99;
    int ms = -1, quitting = -1;
    // The probe prints three numbers: the launch's exit code, the milliseconds taken and whether
    // the application is quitting. Reading fails if one is missing, and the raw output is then
    // shown.
    ASSERT_TRUE(in >> code >> ms >> quitting) << printed;
    EXPECT_EQ(code, r.code);
    EXPECT_GE(ms, r.min_ms);
    EXPECT_LE(ms, r.max_ms);
    EXPECT_EQ(quitting, 1);
    const pid_t program = std::atoi(test::ReadFile(pid_file).c_str());
    // Must hold before the calls below: kill with 0 would signal the test's whole process group.
    ASSERT_GT(program, 0);
    // Signal 0 delivers nothing and only tells whether the process still exists.
    EXPECT_EQ(kill(program, 0) == 0, r.left_running);
    // Ends the 30 s sleeps that were meant to survive; where the program is already gone the call
    // just fails.
    kill(program, SIGKILL);
  }
}

// The hold of a console tool's terminal, run as the terminal runs it (its input a pipe here):
// a failed or quick end names the exit code and waits for a key; a program that ran longer and
// succeeded lets the terminal close at once. The exit code stays the program's.
TEST(TerminalHold, FailedOrQuickEndsWaitForAKey) {
  // The rows lie on both sides of kTerminalHoldMs (1000): 1.3 s is a long run, false and echo are
  // quick ones. Only the long run with code 0 is let go without a key.
  struct Row {
    std::vector<std::string> program;
    bool held;
    int exit_code;
  };
  const Row rows[] = {
      {{"/bin/false"}, true, 1},
      {{"/bin/sh", "-c", "echo done"}, true, 0},
      {{"/bin/sh", "-c", "sleep 1.3; exit 0"}, false, 0},
      {{"/bin/sh", "-c", "sleep 1.3; exit 4"}, true, 4},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.program.back());
    std::vector<std::string> argv = TerminalHoldPrefix();
    argv.insert(argv.end(), r.program.begin(), r.program.end());
    int in[2], out[2];
    ASSERT_EQ(pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
    const pid_t pid = fork();
    // The copies made by dup2 stay open across exec, while the original pipe ends close by
    // themselves. execv does no PATH search, so the prefix has to start with a path.
    if (pid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      std::vector<char*> args;
      for (std::string& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      // Reached only if exec failed. _exit skips the test runner's exit handlers in the child, and
      // 127 matches no row, so the failure shows.
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    // Longer than every program runs: a held terminal is still waiting then.
    usleep(2'000'000);
    int status = 0;
    // With WNOHANG the call returns 0 while the child runs. When it returns the pid the child is
    // already reaped, so the blocking wait below is only for a held one.
    const bool ended_by_itself = waitpid(pid, &status, WNOHANG) == pid;
    EXPECT_EQ(ended_by_itself, !r.held);
    if (!ended_by_itself) {
      // A single byte without a line break has to be enough. The pipe is still open here, so the
      // hold ends because of the key and not because of end of input.
      ASSERT_EQ(write(in[1], "x", 1), 1);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
    }
    close(in[1]);
    std::string shown;
    char buf[512];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) > 0;) shown.append(buf, size_t(n));
    close(out[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), r.exit_code);
    const std::string notice = "[" + r.program[0] + ": 終了コード " + std::to_string(r.exit_code) +
                               "] 何かキーを押すと閉じます";
    // Works both ways: the notice must be there when held and must be absent when not.
    EXPECT_EQ(shown.find(notice) != std::string::npos, r.held) << shown;
  }
}

}  // namespace
}  // namespace mrv
