#include "forms/Program.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "forms/EnvSetup.h"
#include "forms/main_form_fixture.h"
#include "platform/single_instance.h"

namespace mrv::test {
namespace {

using ProgramTest = MainFormFixture;

TEST_F(ProgramTest, BringToFrontRestoresAMinimisedWindow) {
  TMainForm& f = Start();
  f.showMinimized();
  QApplication::processEvents();
  ASSERT_TRUE(f.isMinimized());
  HandleInstanceMessage(f, InstanceMessage{kBringToFrontTag, {}});
  QApplication::processEvents();
  EXPECT_FALSE(f.isMinimized());
  EXPECT_TRUE(f.isVisible());
  // Anything else goes to the window: an open request that no project owns is refused.
  HandleInstanceMessage(f, MakeOpenRequest("/x/y.mak"));
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].caption, "関連付実行エラー");
}

// The second start needs no window system at all: it only talks to the channel.
TEST_F(ProgramTest, ASecondStartHandsOverAndEndsWithZero) {
  const std::string folder = dir_ / "instance";
  SingleInstance first(folder);
  ASSERT_EQ(first.TryAcquire(), InstanceRole::First);
  std::vector<InstanceMessage> got;
  ASSERT_TRUE(first.Listen([&](const InstanceMessage& m) { got.push_back(m); }));

  ProgramOptions options;
  options.instance_folder = folder;
  options.program_path = ProgramPath();
  options.registry_file = RegistryFile();
  char name[] = "Morvane";
  char arg[] = "/work/p.mak";
  char* argv[] = {name, arg, nullptr};
  std::atomic<int> code{-1};
  std::atomic<bool> done{false};
  // The hand-over waits for replies, which the listener sends from this thread's event loop.
  std::thread second([&] {
    code = RunProgram(2, argv, options);
    done = true;
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < give_up) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  if (!done) {
    second.detach();
    FAIL() << "the second start did not end";
  }
  second.join();
  EXPECT_EQ(code, 0);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].tag, kBringToFrontTag);
  EXPECT_EQ(got[1], MakeOpenRequest("/work/p.mak"));
}

// Runs RunProgram as a second start on a thread of its own while this thread's event loop
// serves the first instance; the exit code and what it wrote on standard error.
struct SecondStart {
  int code = -1;
  std::string err;
};

SecondStart RunSecondStart(const ProgramOptions& options, const std::string& arg,
                           const std::filesystem::path& err_file) {
  char name[] = "Morvane";
  std::string arg_copy = arg;
  char* argv[] = {name, arg_copy.data(), nullptr};
  const int saved_err = ::dup(2);
  const int err_fd = ::open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  ::dup2(err_fd, 2);
  ::close(err_fd);
  std::atomic<int> code{-1};
  std::atomic<bool> done{false};
  std::thread second([&] {
    code = RunProgram(2, argv, options);
    done = true;
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!done && std::chrono::steady_clock::now() < give_up) {
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ::dup2(saved_err, 2);
  ::close(saved_err);
  if (!done) {
    second.detach();
    ADD_FAILURE() << "the second start did not end";
    return {};
  }
  second.join();
  return {code, ReadFile(err_file)};
}

// The reply comes once the request has been handled whole, the make run included; a request
// without a reply makes the second start say so and end with 1.
TEST_F(ProgramTest, ASecondStartEndsWhenItsRequestHasBeenHandled) {
  std::filesystem::create_symlink(StageDir() / "runhost", prog_ / "runhost");
  const std::string home = (dir_.path() / "h").string();
  std::filesystem::create_directories(home);
  const std::string record = dir_ / "make.log";
  WriteFile(prog_ / "Morvane.ini", "[app]\r\nWorkFolder=" + home +
                                       "/\r\nMakeFile=app.mak\r\nMakeCmd=\"" +
                                       RecorderPath().string() + "\" %s\r\n");
  setenv("MRV_RECORD_FILE", record.c_str(), 1);
  Settings() = AppSettings();
  Settings().ExecWindowDisp = false;
  Settings().ViewerAuto = false;
  TMainForm& f = Start();
  const std::string folder = dir_ / "instance";
  auto first = std::make_unique<SingleInstance>(folder);
  ASSERT_EQ(first->TryAcquire(), InstanceRole::First);
  ASSERT_TRUE(first->Listen([&](const InstanceMessage& m) { HandleInstanceMessage(f, m); }));
  ProgramOptions options;
  options.instance_folder = folder;
  options.program_path = ProgramPath();

  SecondStart answered = RunSecondStart(options, home + "/app.mak", dir_ / "err1");
  EXPECT_EQ(answered.code, 0);
  EXPECT_EQ(answered.err.find("Morvane:"), std::string::npos) << answered.err;
  auto runs = ReadRecordings(record);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"app.mak"}));
  EXPECT_EQ(f.StatusText(0), "0");
  unsetenv("MRV_RECORD_FILE");

  // The first instance goes away while it handles the request.
  ASSERT_TRUE(first->Listen([&](const InstanceMessage&) {}));
  first = std::make_unique<SingleInstance>(folder);
  ASSERT_EQ(first->TryAcquire(), InstanceRole::First);
  ASSERT_TRUE(first->Listen([&](const InstanceMessage& m) {
    if (m.tag == kOpenRequestTag) first.reset();
  }));
  SecondStart lost = RunSecondStart(options, "/x/lost.mak", dir_ / "err2");
  EXPECT_EQ(lost.code, 1);
  EXPECT_NE(lost.err.find("応答がありません"), std::string::npos) << lost.err;
  EXPECT_NE(lost.err.find("/x/lost.mak"), std::string::npos) << lost.err;

  // Nobody listens at all.
  first = std::make_unique<SingleInstance>(folder);
  ASSERT_EQ(first->TryAcquire(), InstanceRole::First);
  std::filesystem::remove(first->socket_path());
  SecondStart nobody = RunSecondStart(options, "/x/none.mak", dir_ / "err3");
  EXPECT_EQ(nobody.code, 1);
  EXPECT_NE(nobody.err.find("接続できません"), std::string::npos) << nobody.err;
}

}  // namespace
}  // namespace mrv::test
