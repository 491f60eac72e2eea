// The D-Bus notifier where no notice can be shown: no bus at the address, and a bus of the
// test's own (a real dbus-daemon) on which no notification service runs. Neither is an error.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <optional>
#include <string>

#include "platform/desktop_notifier.h"
#include "tests/support/qt_test_app.h"

extern char** environ;

namespace mrv {
namespace {

// A private session bus: dbus-daemon started for the test, ended with it.
class PrivateBus {
 public:
  PrivateBus() {
    int fds[2];
    if (pipe(fds) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char a0[] = "dbus-daemon", a1[] = "--session", a2[] = "--nofork", a3[] = "--print-address=1";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n') address_ += c;
    close(fds[0]);
  }
  ~PrivateBus() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// What done reported, waiting up to five seconds with the event loop turning.
std::optional<bool> Outcome(DesktopNotifier& notifier) {
  std::optional<bool> taken;
  notifier.Notify({"summary", "body", false}, [&](bool t) { taken = t; });
  QElapsedTimer clock;
  clock.start();
  while (!taken && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return taken;
}

TEST(DBusNotifier, NoBusOrNoServiceIsNoNoticeAndNoError) {
  test::EnsureApplication();
  std::unique_ptr<DesktopNotifier> nowhere = MakeDBusNotifier("unix:path=/nonexistent/morvane-bus");
  EXPECT_EQ(Outcome(*nowhere), std::optional<bool>(false));

  PrivateBus bus;
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon could not start";
  std::unique_ptr<DesktopNotifier> lonely = MakeDBusNotifier(bus.address());
  EXPECT_EQ(Outcome(*lonely), std::optional<bool>(false));
  // Asked again on the same connection: the same answer.
  EXPECT_EQ(Outcome(*lonely), std::optional<bool>(false));
}

}  // namespace
}  // namespace mrv
