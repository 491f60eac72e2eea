// End to end under a real X server, first without a window manager and then under openbox: the
// project list of a large catalogue used as a user does, with clicks and keys sent by xdotool. A
// click shows the project, j / k / Ctrl+N / End move and show at once, a double-click and Enter
// ask for the console, H goes to the tree; the list keeps its rows small all the while.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "forms/Main.h"
#include "platform/hot_keys.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace mrv::e2e;

std::string Text(const QLineEdit* e) { return e->text().toStdString(); }

void UseTheList(bool under_wm) {
  ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
  ASSERT_TRUE(OnPath("xdotool"));
  mrv::test::TempDir dir;
  constexpr int kProjects = 50000;
  std::string catalogue;
  for (int i = kProjects - 1; i >= 0; --i) {  // written backwards: the list sorts them
    char name[32];
    std::snprintf(name, sizeof name, "proj%05d", i);
    catalogue +=
        std::string("[") + name + "]\r\nWorkFolder=./\r\nMakeFile=" + name + ".mak\r\n\r\n";
  }
  mrv::test::WriteFile(dir.path() / "Morvane.ini", catalogue);
  mrv::test::WriteFile(dir.path() / "Morvane.env", "[COMMON]\r\n");
  MainFormOptions options;
  options.program_path = dir / "Morvane";
  options.temp_folder = dir.path().string();
  options.registry_file = dir / "Morvane.reg";
  mrv::RecordingHotKeys hot_keys;
  TMainForm form(options);
  // The console is not started here: the list's requests for it are counted.
  QObject::disconnect(&form, &TMainForm::ConsoleExecRequested, nullptr, nullptr);
  int console = 0;
  QObject::connect(&form, &TMainForm::ConsoleExecRequested, [&] { ++console; });
  form.showMaximized();
  ASSERT_TRUE(WaitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  ProcessEventsFor(300);
  const std::string window = std::to_string(form.winId());
  if (under_wm) Shell("xdotool windowactivate --sync " + window);
  mrv::ApListView* list = form.ApView;
  ASSERT_EQ(list->count(), kProjects);
  EXPECT_EQ(list->RowText(0), QStringLiteral("proj00000"));

  auto click = [&](int row, bool twice) {
    const QPoint at =
        list->viewport()->mapToGlobal(list->visualRect(list->Model()->index(row)).center());
    Shell("xdotool mousemove --sync " + std::to_string(at.x()) + " " + std::to_string(at.y()) +
          (twice ? " click --repeat 2 --delay 60 1" : " click 1"));
  };
  auto key = [&](const char* k) { Shell(std::string("xdotool key --delay 40 ") + k); };
  auto shows = [&](const char* name) {
    return WaitFor([&] { return Text(form.ProjectName) == name; });
  };

  click(3, false);
  ASSERT_TRUE(shows("proj00003")) << Text(form.ProjectName);
  EXPECT_EQ(form.Caption(), "proj00003 - MorvaneW");
  EXPECT_EQ(Text(form.MakeFile), "proj00003.mak");
  EXPECT_TRUE(list->hasFocus());
  key("j");
  EXPECT_TRUE(shows("proj00004"));
  key("ctrl+n");
  EXPECT_TRUE(shows("proj00005"));
  key("k");
  EXPECT_TRUE(shows("proj00004"));
  key("ctrl+p");
  EXPECT_TRUE(shows("proj00003"));
  key("End");
  EXPECT_TRUE(shows("proj49999"));
  EXPECT_TRUE(
      list->viewport()->rect().intersects(list->visualRect(list->Model()->index(kProjects - 1))));
  key("Home");
  EXPECT_TRUE(shows("proj00000"));
  key("Return");
  EXPECT_TRUE(WaitFor([&] { return console == 1; }));
  click(1, true);
  EXPECT_TRUE(WaitFor([&] { return console == 2; }));
  EXPECT_TRUE(shows("proj00001"));
  key("h");
  EXPECT_TRUE(WaitFor([&] { return form.ApTree->hasFocus(); }));
  // The tree's first root lists every project again; the selection goes with the refill.
  key("Return");
  ProcessEventsFor(200);
  EXPECT_EQ(list->count(), kProjects);
  EXPECT_EQ(list->SelectedRow(), -1);
  key("l");
  EXPECT_TRUE(WaitFor([&] { return list->hasFocus(); }));
  key("Down");  // the first arrow takes the first project
  EXPECT_TRUE(shows("proj00000"));
  EXPECT_EQ(console, 2);
  form.UnregisterHotKeys();
}

TEST(ProjectListE2E, ClicksAndKeysWithoutAWindowManager) { UseTheList(false); }

TEST(ProjectListE2E, ClicksAndKeysUnderOpenbox) {
  ASSERT_TRUE(StartOpenbox()) << "openbox could not be started";
  UseTheList(true);
  StopOpenbox();
}

}  // namespace

int main(int argc, char** argv) { return mrv::e2e::RunTestsOnXvfb(argc, argv, {}, StopOpenbox); }
