// End to end under a real X server with a window manager (openbox) and another program's window
// (an xterm) below the workbench: when the settings dialog closes, by OK, キャンセル or Esc and
// the confirmation, the main window has the focus again, so the next key goes to it, as after
// the About box. Keys and clicks are sent by xdotool; the boxes are Qt's own.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <QApplication>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "core/codepage.h"
#include "forms/About.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/file_association.h"
#include "platform/hot_keys.h"
#include "platform/registry_settings_key.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace mrv::e2e;

pid_t window_manager = -1;

pid_t Spawn(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

void End(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

TEST(FocusReturnE2E, TheMainWindowHasTheFocusAfterTheSettingsDialog) {
  ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
  ASSERT_GT(window_manager, 0) << "openbox could not be started";
  ASSERT_TRUE(OnPath("xdotool") && OnPath("xterm"));
  mrv::test::TempDir dir;
  const pid_t cover =
      Spawn({"xterm", "-geometry", "100x40+0+0", "-title", "e2e-below", "-e", "sleep", "600"});
  ASSERT_GT(cover, 0);
  const std::string below =
      Shell("timeout 90 xdotool search --sync --onlyvisible --name '^e2e-below$' | head -1");
  ASSERT_FALSE(below.empty()) << "the xterm did not appear";

  mrv::test::WriteFile(dir.path() / "Morvane.env", "[COMMON]\r\n");
  MainFormOptions options;
  options.program_path = dir / "Morvane";
  options.temp_folder = dir.path().string();
  options.registry_file = dir / "Morvane.reg";
  mrv::RecordingHotKeys hot_keys;
  TMainForm form(options);
  std::unique_ptr<mrv::SettingsKey> key = mrv::MakeRegistrySettingsKey(options.registry_file);
  EnvSetupContext context;
  context.main_form = &form;
  context.env_definition_path = form.EnvDefinitionPath;
  context.settings_key = key.get();
  context.program_path = options.program_path;
  mrv::RecordingFileAssociation association;
  context.file_association = &association;
  TEnvSetupForm setup(context);
  TAboutBox about(options.program_path);
  form.setGeometry(300, 200, 900, 650);  // the xterm's corner stays in sight
  form.show();
  ASSERT_TRUE(WaitFor([&] { return form.windowHandle() && form.windowHandle()->isExposed(); }));
  const std::string main_window = std::to_string(form.winId());
  auto focused = [&] {
    return Shell("xdotool getactivewindow") == main_window && form.isActiveWindow();
  };

  // How each way ends the dialog, step by step once it is up: xdotool keys, or a click on the
  // named button. The confirmations are answered with Enter (OK is their default button).
  struct Way {
    const char* name;
    QDialog* dialog;
    std::function<void()> open;
    std::vector<std::string> steps;  // "click:NAME" or xdotool keys
  } ways[] = {
      {"OK", &setup, [&] { form.EnvSetupClick(); }, {"Return", "Return"}},
      {"キャンセル", &setup, [&] { form.EnvSetupClick(); }, {"click:BitBtn2", "Return"}},
      {"Esc", &setup, [&] { form.EnvSetupClick(); }, {"Escape", "Return"}},
      {"About box", &about, [&] { form.About1Click(); }, {"Return"}},
  };
  // Rounds: which window the window manager picks by itself varies from one close to the next.
  for (int round = 0; round < 4; ++round)
    for (Way& way : ways) {
      SCOPED_TRACE(way.name);
      Shell("xdotool windowactivate --sync " + main_window);
      ASSERT_TRUE(WaitFor(focused)) << "the main window did not get the focus to start with";
      size_t step = 0;
      QTimer ticker;
      QObject::connect(&ticker, &QTimer::timeout, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (step >= way.steps.size() || !modal || !modal->windowHandle() ||
            !modal->windowHandle()->isExposed())
          return;
        // The first step goes to the dialog, the next ones to the confirmation box on it.
        if ((step == 0) != (modal == way.dialog)) return;
        Shell("timeout 5 xdotool windowactivate --sync " + std::to_string(modal->winId()));
        // The user's pointer rests where it likes: over the other program for the last step.
        if (step + 1 == way.steps.size()) Shell("xdotool mousemove 20 20 sleep 0.1");
        const std::string& s = way.steps[step++];
        if (s.rfind("click:", 0) == 0) {
          auto* button = way.dialog->findChild<QPushButton*>(QString::fromStdString(s.substr(6)));
          if (!button) return;
          const QPoint p = button->mapToGlobal(button->rect().center());
          Shell("xdotool mousemove --sync " + std::to_string(p.x()) + " " + std::to_string(p.y()) +
                " click 1");
        } else {
          Shell("xdotool key " + s);
        }
      });
      ticker.start(200);
      // The dialog runs its own loop, in which the ticker works; a dialog left open goes in the
      // end.
      QTimer give_up;
      give_up.setSingleShot(true);
      QObject::connect(&give_up, &QTimer::timeout, [&] {
        if (QWidget* modal = QApplication::activeModalWidget())
          if (auto* box = qobject_cast<QDialog*>(modal)) box->reject();
      });
      give_up.start(60000);
      way.open();
      ticker.stop();
      EXPECT_EQ(step, way.steps.size()) << "the dialog closed before its steps were done";
      EXPECT_TRUE(WaitFor(focused, 3000))
          << "the active window is " << Shell("xdotool getactivewindow getwindowname")
          << ", not the main window";
    }
  form.UnregisterHotKeys();
  End(cover);
}

}  // namespace

int main(int argc, char** argv) {
  return mrv::e2e::RunTestsOnXvfb(
      argc, argv,
      [] {
        if (!OnPath("openbox")) return;
        window_manager = Spawn({"openbox", "--sm-disable"});
        for (int i = 0; i < 200 && window_manager > 0; ++i) {
          if (Shell("xprop -root _NET_SUPPORTING_WM_CHECK").find("window id") != std::string::npos)
            break;
          usleep(50000);
        }
      },
      [] { End(window_manager); });
}
