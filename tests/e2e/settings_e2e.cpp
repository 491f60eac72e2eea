// End to end under a real X server: the settings dialog opened from the menu by keyboard
// (Alt+E, S), the editor changed on the page "プログラム" with real clicks and typing (sent by
// xdotool), OK by Enter; the store file then holds the new editor, and the next tag jump
// from the log starts it. Pictures of every page of the dialog are saved on the way.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "platform/file_association.h"
#include "platform/registry_settings_key.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using namespace mrv::e2e;

bool Xdotool(const std::string& args) { return std::system(("xdotool " + args).c_str()) == 0; }

std::string Output(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

bool ClickAt(QWidget* w, QPoint local) {
  QPoint p = w->mapToGlobal(local);
  return Xdotool("mousemove --sync " + std::to_string(p.x()) + " " + std::to_string(p.y()) +
                 " click 1");
}

// Where the pictures of the dialog go (the build's e2e folder under CTest).
fs::path PictureFolder() {
  const char* out = std::getenv("MORVANE_E2E_OUT");
  fs::path folder = out && *out ? fs::path(out) : fs::temp_directory_path() / "morvane-e2e";
  fs::create_directories(folder);
  return folder;
}

TEST(SettingsE2E, TheEditorChosenInTheDialogIsStoredAndStartedByTheNextTagJump) {
  ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
  ASSERT_TRUE(OnPath("xdotool"));
  fs::path lineleap = mrv::test::StageDir() / "tools" / "lineleap";
  ASSERT_TRUE(fs::exists(lineleap)) << lineleap;

  mrv::test::TempDir dir;
  fs::create_directories(dir.path() / "tools");
  fs::create_symlink(lineleap, dir.path() / "tools" / "lineleap");
  fs::path home = dir.path() / "proj";
  mrv::test::WriteFile(home / "greet.c", "int main(void)\n{\n  return x;\n}\n");
  // The example environment file, as a first start has it (also shown in the pictures).
  fs::copy_file(mrv::test::StageDir() / "Morvane.env", dir.path() / "Morvane.env");
  const std::string records = dir / "editor.log";
  setenv("MRV_RECORD_FILE", records.c_str(), 1);
  const std::string editor = mrv::test::RecorderPath().string();

  MainFormOptions options;
  options.program_path = dir / "Morvane";
  options.temp_folder = dir.path().string();
  options.registry_file = dir / "Morvane.reg";
  TMainForm form(options);
  std::unique_ptr<mrv::SettingsKey> key = mrv::MakeRegistrySettingsKey(options.registry_file);
  EnvSetupContext context;
  context.main_form = &form;
  context.env_definition_path = form.EnvDefinitionPath;
  context.settings_key = key.get();
  context.program_lookup = mrv::PathLookup((dir / "nobin").c_str());  // no editor installed
  context.program_path = options.program_path;
  mrv::RecordingFileAssociation association;  // the desktop of the test's user stays as it is
  context.file_association = &association;
  TEnvSetupForm setup(context);
  ASSERT_EQ(Settings().EditorProg, "xdg-open");
  TMainForm::SetTextOf(form.WorkFolder, home.string() + "/");

  form.resize(900, 650);
  form.show();
  form.activateWindow();
  for (int i = 0; i < 3000 && !(form.windowHandle() && form.windowHandle()->isExposed()); ++i)
    ProcessEventsFor(20);
  ProcessEventsFor(300);
  mrv::ScriptedDialogService dialogs;  // answers the confirmation of OK with OK

  // The steps inside the dialog run from its own modal loop, one tick at a time.
  std::vector<std::string> failures;
  auto expect = [&](bool ok, const std::string& what) {
    if (!ok) failures.push_back(what);
    return ok;
  };
  int step = 0, waited = 0;
  QTimer ticker;
  ticker.setInterval(100);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    if (QApplication::activeModalWidget() != &setup || !setup.windowHandle() ||
        !setup.windowHandle()->isExposed())
      return;
    if (step == 0) {
      ++step;
      expect(setup.PageControl1->currentIndex() == 0, "the dialog opens on 環境変数");
      // The window manager is told: no minimise or maximise, and kept above the main window.
      const std::string hints = Output("xprop -id " + std::to_string(setup.winId()) +
                                       " _MOTIF_WM_HINTS WM_TRANSIENT_FOR");
      std::smatch m;
      const bool has_hints = std::regex_search(
          hints, m,
          std::regex(R"(_MOTIF_WM_HINTS\(_MOTIF_WM_HINTS\) = (0x[0-9a-f]+), (0x[0-9a-f]+))"));
      expect(has_hints && (std::stoul(m[1], nullptr, 16) & 1) &&
                 (std::stoul(m[2], nullptr, 16) & 0x38) == 0x20,
             "motif functions: close but neither minimise nor maximise: " + hints);
      char parent[32];
      std::snprintf(parent, sizeof parent, "# 0x%llx",
                    static_cast<unsigned long long>(form.winId()));
      expect(hints.find(parent) != std::string::npos, "transient for the main window: " + hints);
      const fs::path pictures = PictureFolder();
      for (int i = 0; i < setup.PageControl1->count(); ++i) {
        setup.PageControl1->setCurrentIndex(i);
        ProcessEventsFor(150);
        const fs::path png = pictures / ("settings-" + std::to_string(i + 1) + ".png");
        expect(setup.grab().save(QString::fromStdString(png.string()), "PNG"), png.string());
      }
      setup.PageControl1->setCurrentIndex(0);
      ProcessEventsFor(150);
      QTabBar* tabs = setup.PageControl1->tabBar();
      expect(ClickAt(tabs, tabs->tabRect(1).center()), "click on the tab プログラム");
    } else if (step == 1) {
      // The click reaches the tab bar a tick or two later.
      if (setup.PageControl1->currentWidget() != setup.TabSheet2 && ++waited < 20) return;
      ++step;
      if (!expect(setup.PageControl1->currentWidget() == setup.TabSheet2, "page プログラム"))
        return setup.reject();
      for (auto [box, text] : {std::pair{setup.EditorProg, editor},
                               std::pair{setup.EditorOpt, std::string("+%d %s")}}) {
        QLineEdit* edit = box->lineEdit();
        expect(ClickAt(edit, edit->rect().center()), "click on " + box->objectName().toStdString());
        expect(Xdotool("key --delay 30 ctrl+a") && Xdotool("type --delay 10 '" + text + "'"),
               "typing into " + box->objectName().toStdString());
      }
      expect(Xdotool("key --delay 30 Return"), "Enter");
    } else if (++step > 60) {
      failures.push_back("the dialog did not close");
      setup.reject();
    }
  });
  ticker.start();

  ASSERT_TRUE(Xdotool("key --delay 100 alt+e s"));
  for (int i = 0; i < 600 && step < 2; ++i) ProcessEventsFor(100);
  ProcessEventsFor(500);
  ticker.stop();
  for (const std::string& f : failures) ADD_FAILURE() << f;
  ASSERT_FALSE(setup.isVisible());
  EXPECT_EQ(setup.result(), QDialog::Accepted);
  EXPECT_EQ(dialogs.Texts(), std::vector<std::string>{"環境を保存しますか？"});
  EXPECT_EQ(Settings().EditorProg, editor);
  const std::string store = mrv::test::ReadFile(options.registry_file);
  EXPECT_NE(store.find("\"EditorProg\"=\"" + editor + "\""), std::string::npos) << store;
  EXPECT_NE(store.find("\"EditorOpt\"=\"+%d %s\""), std::string::npos) << store;

  // A compiler's line in the log, and Enter on it: the new editor opens the file at line 3.
  form.ClearExecLog();  // as a run does: the design text goes
  for (char c : std::string("greet.c:3: error: 'x' undeclared\r"))
    form.AppendOutputChar(static_cast<unsigned char>(c));
  const mrv::ExecLogBuffer& log = form.ExecLog->buffer();
  ASSERT_GE(log.LineCount(), 1u);
  form.ExecLog->SetCaretToLineStart(form.ExecLog->DisplayLineOfOffset(log.LineStart(0)));
  // No window manager hands the focus back when the dialog closes: the test gives it.
  ASSERT_TRUE(Xdotool("windowfocus --sync " + std::to_string(form.winId())));
  ProcessEventsFor(200);
  form.ExecLog->setFocus();
  ProcessEventsFor(200);
  ASSERT_TRUE(Xdotool("key --delay 50 Return"));
  std::vector<mrv::test::Recording> recs;
  for (int i = 0; i < 1500 && recs.empty(); ++i) {
    ProcessEventsFor(40);
    recs = mrv::test::ReadRecordings(records);
  }
  ASSERT_EQ(recs.size(), 1u) << "the editor was not started";
  ASSERT_GE(recs[0].args.size(), 2u);
  EXPECT_EQ(recs[0].args[0], "+3");
  EXPECT_EQ(fs::path(recs[0].args.back()).filename(), "greet.c");
}

}  // namespace

int main(int argc, char** argv) { return mrv::e2e::RunTestsOnXvfb(argc, argv); }
