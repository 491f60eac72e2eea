// The D-Bus notifier where no notice can be shown: no bus at the address, and a bus of the
// test's own (a real dbus-daemon) on which no notification service runs. Neither is an error.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <optional>
#include <string>

#include "platform/desktop_notifier.h"
#include "tests/support/private_bus.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

// What done reported, waiting up to five seconds with the event loop turning.
std::optional<bool> Outcome(DesktopNotifier& notifier) {
  std::optional<bool> taken;
  notifier.Notify({"summary", "body", false}, [&](bool t) { taken = t; });
  QElapsedTimer clock;
  clock.start();
  while (!taken && clock.elapsed() < 5000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  return taken;
}

TEST(DBusNotifier, NoBusOrNoServiceIsNoNoticeAndNoError) {
  test::EnsureApplication();
  std::unique_ptr<DesktopNotifier> nowhere = MakeDBusNotifier("unix:path=/nonexistent/morvane-bus");
  EXPECT_EQ(Outcome(*nowhere), std::optional<bool>(false));

  test::TempDir dir;
  test::PrivateBus bus(dir.path());
  ASSERT_FALSE(bus.address().empty()) << "dbus-daemon could not start";
  std::unique_ptr<DesktopNotifier> lonely = MakeDBusNotifier(bus.address());
  EXPECT_EQ(Outcome(*lonely), std::optional<bool>(false));
  // Asked again on the same connection: the same answer.
  EXPECT_EQ(Outcome(*lonely), std::optional<bool>(false));
}

}  // namespace
}  // namespace mrv
