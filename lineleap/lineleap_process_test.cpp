// The staged tool run as a process, with the stand-in editor mrv_recorder.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "lineleap/tool.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace mrv::lineleap {
namespace {

namespace fs = std::filesystem;
using Args = std::vector<std::string>;
using EnvChanges = std::vector<std::pair<std::string, std::optional<std::string>>>;

struct RunResult {
  // Stays -1 when the pipe could not be made, a value no exited process can report.
  int exit_code = -1;
  std::string out;  // standard output and error of the tool and of whatever it started
};

// Runs tools/lineleap in cwd with the environment changed as given (nullopt unsets). With
// hostile_start it starts with SIGPIPE ignored, SIGUSR1 blocked and descriptor 5 open, none of
// which may reach the editor. Returns once every holder of its standard output has ended.
RunResult RunTool(const Args& args, const EnvChanges& changes, const fs::path& cwd,
                  bool hostile_start = false) {
  // A map keeps one entry per name, so a change replaces the inherited value instead of adding a
  // second line for it.
  std::map<std::string, std::string> env;
  for (char** e = environ; *e; ++e) {
    std::string line(*e);
    // The first equals sign ends the name; later ones belong to the value.
    auto eq = line.find('=');
    if (eq != std::string::npos) env[line.substr(0, eq)] = line.substr(eq + 1);
  }
  // Changes apply in order and the last one for a name wins, which lets a case set EDITOR after
  // BaseEnv has unset it.
  for (const auto& [name, value] : changes) {
    if (value)
      env[name] = *value;
    else
      env.erase(name);
  }
  std::vector<std::string> env_lines;
  for (const auto& [name, value] : env) env_lines.push_back(name + "=" + value);
  // These pointers lead into the strings of env_lines, so that vector must be complete before they
  // are taken and must not change until execve.
  std::vector<char*> envp;
  for (auto& l : env_lines) envp.push_back(l.data());
  envp.push_back(nullptr);
  std::string tool = (test::StageDir() / "tools/lineleap").string();
  std::vector<std::string> argv_text{tool};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);

  int out[2];
  // Close-on-exec keeps the two original pipe ends out of the tool. The copies dup2 makes on 1 and
  // 2 do not carry the flag, so they are the ones that stay open.
  if (pipe2(out, O_CLOEXEC) != 0) return {};
  pid_t pid = fork();
  if (pid == 0) {
    dup2(out[1], 1);
    dup2(out[1], 2);
    // 126 here and 127 after a failed execve lie outside the tool's own codes 0 to 2, so a broken
    // setup cannot pass for a tool result.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    if (hostile_start) {
      // Ignored signals, the blocked mask and descriptors without close-on-exec all survive
      // execve, so the tool really starts with them.
      signal(SIGPIPE, SIG_IGN);
      sigset_t usr1;
      sigemptyset(&usr1);
      sigaddset(&usr1, SIGUSR1);
      sigprocmask(SIG_BLOCK, &usr1, nullptr);
      int fd = open("/dev/null", O_RDONLY);
      // When open returns another number, that descriptor stays open beside 5, giving the tool one
      // more to keep from the editor.
      if (fd != 5) dup2(fd, 5);
    }
    execve(tool.c_str(), argv.data(), envp.data());
    _exit(127);
  }
  // While the parent held a write end itself, the read loop below would never see the end of the
  // output.
  close(out[1]);
  RunResult result;
  char buf[4096];
  ssize_t n;
  // Output is drained before the wait, since a tool blocked on a full pipe would never exit. The
  // end comes only when an editor that inherited the pipe has closed it too.
  while ((n = read(out[0], buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
    if (n > 0) result.out.append(buf, static_cast<size_t>(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by a signal is reported as 128 plus its number, so SIGKILL (9) gives 137.
  result.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

// A project folder to run in, and a PATH folder holding the stand-in as "vi" and "myedit".
class LineleapTool : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without this check a missing tool would show up only as exit code 127 in each case.
    ASSERT_TRUE(fs::exists(test::StageDir() / "tools/lineleap"));
    recorder_ = test::RecorderPath().string();
    proj_ = dir_.path() / "proj";
    bin_ = dir_.path() / "bin";
    test::WriteFile(proj_ / "main.c", "int main;\n");
    test::WriteFile(proj_ / "util.c", "\n");
    test::WriteFile(proj_ / ".hidden.c", "\n");
    test::WriteFile(proj_ / "src/a.c", "\n");
    fs::create_directories(bin_);
    fs::create_symlink(recorder_, bin_ / "vi");
    fs::create_symlink(recorder_, bin_ / "myedit");
    // Found in the current folder before the do-nothing program of the same name on PATH.
    fs::create_symlink(recorder_, proj_ / "myedit2");
    // This program writes no recording, so picking it by mistake fails the test instead of passing
    // unnoticed.
    fs::create_symlink("/bin/true", bin_ / "myedit2");
  }

  // PATH holds just the test's own folder and both editor variables are unset, so the settings of
  // whoever runs the tests cannot change a result.
  EnvChanges BaseEnv(const fs::path& record) const {
    return {{"PATH", bin_.string()},         {"EDITOR", std::nullopt},
            {"EDITOR_TAGOPT", std::nullopt}, {"MORVANE_CODEPAGE", "UTF-8"},
            {"LINELEAP_MARK", "kept"},       {"MRV_RECORD_FILE", record.string()}};
  }

  test::TempDir dir_;
  std::string recorder_;
  fs::path proj_;
  fs::path bin_;
};

// Written out byte for byte, so that a changed constant shows here.
const std::string kUsage =
    "lineleap.exe Ver1.01a 2006/10/14\n"
    "usage:\n\tlineleap <str> {<edit> <eopt>}\n";

TEST_F(LineleapTool, ExitCodesAndEditorArguments) {
  // A placeholder that the loop replaces with the recorder's path, and only where it is the whole
  // string.
  const std::string R = "@recorder";
  const std::optional<Args> none;
  struct Case {
    const char* what;
    Args args;
    // Applied on top of BaseEnv, so an empty list means that neither editor variable is set.
    EnvChanges env;
    int code;
    std::optional<Args> editor_args;  // none: the editor must not have started
    // The name the editor is started under: the name as given, such as vi, and not the path found
    // for it. Left empty where no editor starts.
    std::string argv0;
  } cases[] = {
      {"default template given",
       {"main.c(27): error C2065", R, "+%d %s"},
       {},
       0,
       Args{"+27", "main.c"},
       R},
      {"custom template of several words",
       {"main.c:27:5: error", R, "--line %d --  %s"},
       {},
       0,
       Args{"--line", "27", "--", "main.c"},
       R},
      {"template without %d", {"util.c:3: warning", R, "%s"}, {}, 0, Args{"util.c"}, R},
      {"template without conversion",
       {"util.c:3:", R, "--reuse-window"},
       {},
       0,
       Args{"--reuse-window"},
       R},
      {"compiler message",
       {"エラー E2451 main.c 27: 未定義", R, "-n%d %s"},
       {},
       0,
       Args{"-n27", "main.c"},
       R},
      {"compiler message in CP932",
       {"\x83\x47\x83\x89\x81\x5b E2451 util.c 4: x", R, "%s:%d"},
       {{"MORVANE_CODEPAGE", "CP932"}},
       2,
       none,
       ""},
      {"compiler message in CP932, fitting template",
       {"\x83\x47\x83\x89\x81\x5b E2451 util.c 4: x", R, "%d %s"},
       {{"MORVANE_CODEPAGE", "CP932"}},
       0,
       Args{"4", "util.c"},
       R},
      {"wildcard name passed as written", {"ma*.c(4):", R, "%s"}, {}, 0, Args{"ma*.c"}, R},
      {"file in a subfolder",
       {"src/a.c:8: x", R},
       {{"EDITOR_TAGOPT", "%s"}},
       0,
       Args{"src/a.c"},
       R},
      {"EDITOR and EDITOR_TAGOPT",
       {"main.c(27):"},
       {{"EDITOR", R}, {"EDITOR_TAGOPT", "-l %d %s"}},
       0,
       Args{"-l", "27", "main.c"},
       R},
      {"defaults: vi on PATH, +%d %s", {"main.c(27):"}, {}, 0, Args{"+27", "main.c"}, "vi"},
      {"editor named alone, found on PATH",
       {"main.c(27):", "myedit", "%s"},
       {},
       0,
       Args{"main.c"},
       "myedit"},
      {"current folder before PATH",
       {"main.c(27):", "myedit2", "%s"},
       {},
       0,
       Args{"main.c"},
       "myedit2"},
      {"EDITOR_TAGOPT set but empty",
       {"main.c(27):"},
       {{"EDITOR", R}, {"EDITOR_TAGOPT", ""}},
       0,
       Args{},
       R},
      {"argument beats the environment",
       {"main.c(27):", R},
       {{"EDITOR", "myedit2"}},
       0,
       Args{"+27", "main.c"},
       R},
      // Silent failures.
      {"a folder", {"src(3): error", R, "%s"}, {}, 2, none, ""},
      {"a hidden file", {".hidden.c:4: x", R, "%s"}, {}, 2, none, ""},
      {"a missing file", {"gone.c:4: x", R, "%s"}, {}, 2, none, ""},
      {"drive letter", {"C:\\src\\main.c:27: x", R, "%s"}, {}, 2, none, ""},
      {"no form", {"make: *** [all] Error 1", R, "%s"}, {}, 2, none, ""},
      {"empty line", {"", R, "%s"}, {}, 2, none, ""},
      {"missing editor", {"main.c(27):", "no-such-editor", "%s"}, {}, 2, none, ""},
      {"EDITOR set but empty", {"main.c(27):"}, {{"EDITOR", ""}}, 2, none, ""},
      {"%s before %d", {"main.c(27):", R, "%s +%d"}, {}, 2, none, ""},
      {"width without plain %d", {"main.c(27):", R, "+%5d %s"}, {}, 2, none, ""},
      {"argument over 271 bytes", {"main.c(27):", R, std::string(272, 'a')}, {}, 2, none, ""},
      // Wrong number of arguments.
      {"no argument", {}, {{"EDITOR", R}}, 1, none, ""},
      {"four arguments", {"main.c(27):", R, "%s", "extra"}, {}, 1, none, ""},
  };
  // The editor reports its folder with symbolic links resolved, so the expected path has to be
  // resolved as well.
  const std::string proj_real = fs::canonical(proj_).string();
  int index = 0;
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto swap = [&](std::string& s) {
      if (s == R) s = recorder_;
    };
    for (auto& a : c.args) swap(a);
    for (auto& [name, value] : c.env)
      if (value) swap(*value);
    swap(c.argv0);
    // A file for each case keeps one editor's recording from being counted in another case.
    fs::path record = dir_.path() / ("rec-" + std::to_string(index++) + ".log");
    EnvChanges env = BaseEnv(record);
    env.insert(env.end(), c.env.begin(), c.env.end());

    RunResult run = RunTool(c.args, env, proj_);
    EXPECT_EQ(run.exit_code, c.code);
    // Code 1 must print exactly the usage text, while codes 0 and 2 must print nothing at all.
    EXPECT_EQ(run.out, c.code == 1 ? kUsage : "");
    if (!c.editor_args) {
      // The tool's standard output has closed, so an editor it had started has written already.
      EXPECT_TRUE(test::ReadRecordings(record).empty());
      continue;
    }
    auto recs = test::WaitForRecordings(record, 1);
    // Guards the use of recs[0] below, at the price that a failure here ends the test and skips
    // the remaining cases.
    ASSERT_EQ(recs.size(), 1u);
    // The whole list is compared, so an extra empty argument would fail: an empty EDITOR_TAGOPT
    // must give no arguments at all.
    EXPECT_EQ(recs[0].args, *c.editor_args);
    EXPECT_EQ(recs[0].program, c.argv0);
    EXPECT_EQ(recs[0].cwd, proj_real);
    EXPECT_EQ(recs[0].env["LINELEAP_MARK"], "kept");
  }
}

// Real system programs take the editor's place and print their own state. Their arguments travel
// as the template, which has no conversions and is therefore only split at blanks.
TEST_F(LineleapTool, EditorStartsWithDefaultSignalsAndOnlyStandardDescriptors) {
  EnvChanges env = BaseEnv(dir_.path() / "unused.log");
  RunResult signals =
      RunTool({"main.c:1:", "/bin/grep", "-E ^Sig(Blk|Ign): /proc/self/status"}, env, proj_, true);
  EXPECT_EQ(signals.exit_code, 0);
  // Each mask has one bit per signal, bit 0 being signal 1. A leaked SIGUSR1 (10) would show as
  // 200 in SigBlk, and a leaked SIGPIPE (13) as 1000 in SigIgn.
  EXPECT_EQ(signals.out, "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n");
  // ls holds descriptor 3 itself, on the folder it lists.
  RunResult fds = RunTool({"main.c:1:", "/bin/ls", "/proc/self/fd"}, env, proj_, true);
  EXPECT_EQ(fds.exit_code, 0);
  // The missing 5 shows that the descriptor opened by the hostile start was closed on the way.
  EXPECT_EQ(fds.out, "0\n1\n2\n3\n");
}

TEST_F(LineleapTool, ScriptWithoutInterpreterLineRunsThroughTheShell) {
  fs::path record = dir_.path() / "script.log";
  // With no #! line execve refuses the file with ENOEXEC, so a shell has to be given it. The
  // script relies on printf being built into the shell, because PATH has no system folders here.
  test::WriteFile(bin_ / "plainscript", "printf 'ran %s\\n' \"$*\"\n");
  fs::permissions(bin_ / "plainscript", fs::perms::owner_all);
  RunResult run = RunTool({"util.c:3:", "plainscript", "+%d %s"}, BaseEnv(record), proj_);
  EXPECT_EQ(run.exit_code, 0);
  // "$*" joins the arguments with spaces, so this shows that both reached the script in order.
  EXPECT_EQ(run.out, "ran +3 util.c\n");
}

}  // namespace
}  // namespace mrv::lineleap
