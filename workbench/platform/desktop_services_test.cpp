/*
 * Checks the desktop services, the temporary file helpers and the raising of windows. The opener
 * test runs a real child process, a recorder copied under the opener's name, and compares the
 * arguments it logged. Environment changes last only as long as their scope objects, so no test
 * passes its PATH or TMPDIR on to the next.
 */
#include "platform/desktop_services.h"

#include <unistd.h>

#include <filesystem>

#include <QApplication>
#include <QWidget>

#include <gtest/gtest.h>

#include "platform/temp_file.h"
#include "platform/window_front.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

// Sets an environment variable for the life of the object.
class ScopedEnv {
 public:
  // The name must outlive the object, since only its pointer is kept. The old value is copied
  // before setenv, which may invalidate what getenv returned, and had_ tells an unset variable
  // from an empty one.
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    const char* old = getenv(name);
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  std::string old_;
};

TEST(DesktopServices, ShellOpenStartsTheOpenerWithoutWaiting) {
  test::TempDir bin;
  std::filesystem::copy_file(test::RecorderPath(), bin / "xdg-open");
  ScopedEnv path("PATH", bin.path().string() + ":/usr/bin:/bin");
  ScopedEnv record("MRV_RECORD_FILE", bin / "rec.log");
  EXPECT_TRUE(DesktopServices::Current().ShellOpen("/some dir/Morvane.txt"));
  // The opener runs detached, so its record may appear only after ShellOpen has returned.
  auto recs = test::WaitForRecordings(bin / "rec.log", 1);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].args, std::vector<std::string>{"/some dir/Morvane.txt"});

  test::TempDir empty;
  // This second override of PATH is destroyed first and puts back the value set by path, which
  // then restores the original.
  ScopedEnv no_opener("PATH", empty.path().string());
  EXPECT_FALSE(DesktopServices::Current().ShellOpen("/x"));
}

TEST(DesktopServices, TheRecordingFakeStandsInWhileAlive) {
  DesktopServices* real = &DesktopServices::Current();
  {
    RecordingDesktopServices fake;
    fake.ctrl_alt_held = true;
    DesktopServices::Current().Beep();
    EXPECT_TRUE(DesktopServices::Current().CtrlAndAltHeld());
    EXPECT_TRUE(DesktopServices::Current().ShellOpen("a.txt"));
    EXPECT_EQ(fake.beeps, 1);
    EXPECT_EQ(fake.opened, std::vector<std::string>{"a.txt"});
  }
  EXPECT_EQ(&DesktopServices::Current(), real);
}

TEST(TempFile, ReservesAnEmptyFileStartingWithThePrefix) {
  test::TempDir dir;
  std::string a = CreateTempFile(dir.path().string());
  std::string b = CreateTempFile(dir.path().string() + "/");
  ASSERT_FALSE(a.empty());
  EXPECT_NE(a, b);
  EXPECT_EQ(std::filesystem::path(a).parent_path(), dir.path());
  EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("MRV", 0), 0u);
  EXPECT_EQ(std::filesystem::file_size(a), 0u);
  EXPECT_EQ(CreateTempFile(dir / "missing"), "");

  {
    // Trailing slashes are dropped, so the folder followed by // comes back as the bare folder.
    ScopedEnv tmp("TMPDIR", dir.path().string() + "//");
    EXPECT_EQ(TempFolder(), dir.path().string());
  }
  ScopedEnv tmp("TMPDIR", dir / "missing");
  EXPECT_EQ(TempFolder(), "/tmp");
}

TEST(WindowFront, RestoresAMinimisedWindowToItsFormerState) {
  test::EnsureApplication();
  QWidget maximised, normal;
  // Minimising keeps the maximised flag beside the minimised one, so raising the window must clear
  // only the latter.
  maximised.showMaximized();
  maximised.showMinimized();
  normal.show();
  normal.showMinimized();
  BringWindowToFront(&maximised);
  BringWindowToFront(&normal);
  EXPECT_FALSE(maximised.isMinimized());
  EXPECT_TRUE(maximised.isMaximized());
  EXPECT_FALSE(normal.isMinimized());
  EXPECT_FALSE(normal.isMaximized());
  QWidget hidden;
  BringWindowToFront(&hidden);
  EXPECT_TRUE(hidden.isVisible());
}

}  // namespace
}  // namespace mrv
