#include "forms/Program.h"

#include <atomic>
#include <chrono>
#include <thread>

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
  // An open request changes nothing yet and shows nothing.
  HandleInstanceMessage(f, MakeOpenRequest("/x/y.mak"));
  EXPECT_TRUE(dialogs_.shown().empty());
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

}  // namespace
}  // namespace mrv::test
