// End to end: the first start's own open request (the make file on its command line) and a
// second start's, through the real instance channel, the real second-start program, the real
// driver and a stand-in make that records its arguments, folder and environment. A second
// start that comes while the first request's confirmation is open waits for it: the first
// project is made in its own folder with its own environment, then the second.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "forms/Program.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "platform/single_instance.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using mrv::e2e::ProcessEventsFor;

// A second start of the staged program with its own environment; ends it if it still runs.
class SecondStart {
 public:
  SecondStart(const std::string& runtime_dir, const std::string& make_file) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::string(*e).rfind("XDG_RUNTIME_DIR=", 0) != 0) env.push_back(*e);
    env.push_back("XDG_RUNTIME_DIR=" + runtime_dir);
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (mrv::test::StageDir() / "Morvane").string();
    std::string arg = make_file;
    char* argv[] = {program.data(), arg.data(), nullptr};
    if (posix_spawn(&pid_, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) pid_ = -1;
  }
  ~SecondStart() {
    if (pid_ > 0 && !status_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool started() const { return pid_ > 0; }
  /// Its exit status once it has ended, turning the event loop meanwhile (at most timeout_ms).
  std::optional<int> Wait(int timeout_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!status_ && std::chrono::steady_clock::now() < end) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        break;
      }
      ProcessEventsFor(20);
    }
    return status_;
  }

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
};

TEST(OpenRequestsE2E, ASecondStartDuringTheFirstStartsConfirmationWaitsForItsTurn) {
  ASSERT_TRUE(fs::exists(mrv::test::StageDir() / "Morvane"));
  mrv::test::TempDir dir;
  const fs::path prog = dir.path() / "prog", hello = dir.path() / "hello",
                 other = dir.path() / "other", runtime = dir.path() / "rt";
  for (const fs::path& p : {prog, hello, other, runtime, dir.path() / "bin"})
    fs::create_directories(p);
  fs::create_symlink(mrv::test::StageDir() / "runhost", prog / "runhost");
  mrv::test::WriteFile(prog / "Morvane.env",
                       "[COMMON]\r\n[H]\r\nWHICH=hello\r\n[O]\r\nWHICH=other\r\n");
  auto project = [](const std::string& name, const std::string& env, const fs::path& home) {
    return "[" + name + "]\r\nEnvSelect=" + env + "\r\nWorkFolder=" + home.string() +
           "/\r\nMakeFile=" + name + ".mak\r\nMakeCmd=make -f%s\r\nBuildCmd=make -f%s -B\r\n\r\n";
  };
  mrv::test::WriteFile(prog / "Morvane.ini",
                       project("hello", "H", hello) + project("other", "O", other));
  // The stand-in make comes first on the PATH that the builds inherit.
  fs::create_symlink(mrv::test::RecorderPath(), dir.path() / "bin" / "make");
  const std::string saved_path = std::getenv("PATH") ? std::getenv("PATH") : "";
  setenv("PATH", ((dir.path() / "bin").string() + ":" + saved_path).c_str(), 1);
  const fs::path records = dir.path() / "records.log";
  setenv("MRV_RECORD_FILE", records.c_str(), 1);
  Settings() = mrv::AppSettings();
  Settings().ExecWindowDisp = false;
  Settings().ViewerAuto = false;
  Settings().ExecFinBeep = false;
  mrv::RecordingHotKeys hot_keys;

  // The first instance: its guard and channel, its window with hello's make file.
  mrv::SingleInstance guard((runtime / "morvane").string());
  ASSERT_EQ(guard.TryAcquire(), mrv::InstanceRole::First);
  MainFormOptions options;
  options.program_path = (prog / "Morvane").string();
  options.args = {(hello / "hello.mak").string()};
  options.registry_file = (dir.path() / "Morvane.reg").string();
  options.temp_folder = dir.path().string();
  TMainForm form(options);
  ASSERT_TRUE(guard.Listen([&](const mrv::InstanceMessage& m) { HandleInstanceMessage(form, m); }));

  // While hello's confirmation is open, other's make file is started a second time.
  mrv::ScriptedDialogService dialogs;
  std::unique_ptr<SecondStart> second;
  size_t boxes_during_first = 0;
  dialogs.on_show = [&](const mrv::ShownDialog&) {
    if (second) return;
    second = std::make_unique<SecondStart>(runtime.string(), (other / "other.mak").string());
    ASSERT_TRUE(second->started());
    // As long as a user would look at the box; a request served meanwhile shows its own box.
    for (int i = 0; i < 150 && dialogs.shown().size() == 1; ++i) ProcessEventsFor(20);
    boxes_during_first = dialogs.shown().size();
  };
  form.show();
  for (int i = 0; i < 500 && !second; ++i) ProcessEventsFor(20);
  ASSERT_TRUE(second) << "the start's own request asked nothing";
  EXPECT_EQ(second->Wait(60000), std::optional<int>(0)) << "the second start got no answer";
  dialogs.on_show = nullptr;
  form.UnregisterHotKeys();

  EXPECT_EQ(boxes_during_first, 1u) << "the second start was served inside the first's box";
  ASSERT_EQ(dialogs.shown().size(), 2u);
  EXPECT_EQ(dialogs.shown()[0].caption, "hello - MorvaneW");
  EXPECT_EQ(dialogs.shown()[1].caption, "other - MorvaneW");
  const std::vector<mrv::test::Recording> runs = mrv::test::ReadRecordings(records);
  ASSERT_EQ(runs.size(), 2u);
  struct Expected {
    std::vector<std::string> args;
    fs::path home;
    std::string which;
  } expected[] = {{{"-fhello.mak"}, hello, "hello"}, {{"-fother.mak"}, other, "other"}};
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(expected[i].which);
    EXPECT_EQ(runs[i].args, expected[i].args);
    EXPECT_EQ(fs::path(runs[i].cwd), expected[i].home);
    EXPECT_EQ(runs[i].env.count("WHICH") ? runs[i].env.at("WHICH") : "", expected[i].which);
  }
  setenv("PATH", saved_path.c_str(), 1);
  unsetenv("MRV_RECORD_FILE");
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  mrv::CodePage::SetCurrent(mrv::CodePage::FromName("UTF-8"));
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
