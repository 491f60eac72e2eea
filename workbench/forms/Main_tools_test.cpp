// The launchers on the real main window, started for real: the recording stand-in plays the
// console's terminal emulator (TERMINAL), the file manager, the tools and the editor.
#include <sys/stat.h>

#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "forms/EnvSetup.h"
#include "forms/main_form_fixture.h"
#include "platform/process_launch.h"

namespace mrv::test {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable of this process for the life of the object.
class ScopedEnv {
 public:
  // A null value removes the variable for the life of the object. The old value is copied at once,
  // because the pointer from getenv may not survive the change made below.
  ScopedEnv(const char* name, const std::string* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    had_ = std::getenv(name) != nullptr;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  // Nested objects for the same variable undo themselves in reverse order, so an inner one gives
  // back the value set by the outer one.
  ~ScopedEnv() {
    if (had_)
      setenv(name_, old_.c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const char* name_;
  std::string old_;
  // Tells a variable that was not set from one that was set to an empty text, since old_ is empty
  // in both cases.
  bool had_ = false;
};

// The mode makes the file executable, so it can pass for a program and not just for a file of that
// name.
void MakeScript(const fs::path& path) {
  WriteFile(path, "#!/bin/sh\n");
  ::chmod(path.c_str(), 0755);
}

// What a console tool's terminal runs: the program under the hold that keeps a failed or
// quick end readable.
std::vector<std::string> HeldInTerminal(const std::vector<std::string>& program) {
  std::vector<std::string> args = mrv::TerminalHoldPrefix();
  args.insert(args.end(), program.begin(), program.end());
  return args;
}

// Starts real processes whose programs write down how they were called, then compares those
// records with the expected program, arguments, folder and environment. The form always opens on
// project A, so the expected home folder is fixed.
class LauncherTest : public MainFormFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first, since the paths below are built from its folders.
    MainFormFixture::SetUp();
    record_ = dir_ / "launch.log";
    terminal_ = dir_ / "fake-term";
    // The link gives the recorder a second name. A record under terminal_ was started as the
    // terminal, while the plain recorder path is used as a console tool to be run inside it.
    fs::create_symlink(RecorderPath(), terminal_);
    // This second recorder stands for a graphical program, which is started directly and not
    // inside the terminal.
    gui_ = (RecorderPath().parent_path() / "mrv_gui_recorder").string();
    WriteFile(prog_ / "a/makefile", "all:\n");
    // Programs that inherit the process environment find the record file through this variable.
    // The console gets a composed environment instead, which is why own_env_ below repeats the
    // entry.
    record_env_.emplace("MRV_RECORD_FILE", &record_);
    terminal_env_.emplace("TERMINAL", &terminal_);
    // Starts from default settings, so that nothing set by an earlier test remains.
    Settings() = AppSettings();
    Settings().FilerProg = gui_;
    Settings().FilerOpt = "%s";
    Settings().EditorProg = gui_;
    Settings().EditorOpt = "/j%d %s";
    Settings().Tool1Prog = RecorderPath().string();
    Settings().Tool1Opt = "-COM2 -P%s";
    Settings().Tool2Prog = gui_;
    Settings().Tool2Opt = "%s";
    Settings().Tool3Prog = RecorderPath().string();
    Settings().Tool3Opt = "three";
    // Replaces the real environment as the base of the composition, so the results do not depend
    // on the machine running the tests.
    own_env_ = {"PATH=/usr/bin:/bin", "MRV_RECORD_FILE=" + record_, "COMSPEC=/bin/sh",
                "SHELL=/bin/bash", "KEEP=kept"};
  }
  void TearDown() override {
    MainFormFixture::TearDown();
    terminal_env_.reset();
    record_env_.reset();
  }

  TMainForm& Open() {
    TMainForm& f = Start();
    // The list is read at each call, not copied here, so a test can change own_env_ after the
    // window is open.
    f.ProcessEnvironmentSource = [this] { return own_env_; };
    ClickNode(0);
    ClickItem("A");
    return f;
  }
  // Ends with a separator, as the home folder does when it is put into a command; the working
  // folder in a record has none.
  std::string Home() const { return (prog_ / "a").string() + "/"; }
  std::vector<Recording> Runs() const { return ReadRecordings(record_); }
  /// The one new record after act, or a failure.
  Recording RunOnce(const std::function<void()>& act) {
    // Records pile up in one file during a test, so the new one is found by position: with three
    // records before the act, it is the one at index 3.
    const size_t before = Runs().size();
    // Cleared here so that the caller can check afterwards which messages this one act produced.
    dialogs_.Clear();
    act();
    auto runs = WaitForRecordings(record_, before + 1, 5000);
    EXPECT_EQ(runs.size(), before + 1);
    // When nothing was recorded in time, an empty record is returned, so the caller's comparisons
    // fail without reading past the end.
    return runs.size() > before ? runs[before] : Recording{};
  }
  /// act starts nothing (give a started program a moment to show up).
  void RunsNothing(const std::function<void()>& act) {
    // Messages are not cleared here, unlike in RunOnce; a caller that counts them has to do it
    // first.
    const size_t before = Runs().size();
    act();
    QTest::qWait(150);
    EXPECT_EQ(Runs().size(), before);
  }
  void ExpectTerminal(const Recording& r, const std::vector<std::string>& program) {
    EXPECT_EQ(r.program, terminal_);
    // The terminal receives the window's caption as its title, and everything after -e is the
    // program with its arguments, each as a separate entry.
    std::vector<std::string> args{"-T", form_->Caption(), "-e"};
    args.insert(args.end(), program.begin(), program.end());
    EXPECT_EQ(r.args, args);
    EXPECT_EQ(r.cwd, (prog_ / "a").string());
  }

  std::string record_, terminal_, gui_;
  std::vector<std::string> own_env_;
  // Optional because the values are known only in SetUp, and so that TearDown can choose when the
  // variables are put back.
  std::optional<ScopedEnv> record_env_, terminal_env_;
};

TEST_F(LauncherTest, EveryControlStartsItsLauncher) {
  TMainForm& f = Open();
  QApplication::setActiveWindow(&f);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&f));
  auto key = [&](QWidget* w, Qt::Key k) { return [this, w, k] { Key(w, k); }; };
  auto window_key = [&](Qt::Key k) { return [&f, k] { QTest::keyClick(&f, k); }; };
  const std::vector<std::string> console{"/bin/sh"};
  const std::vector<std::string> filer{Home()};
  auto held = HeldInTerminal;
  const std::vector<std::string> tool1 =
      held({RecorderPath().string(), "-COM2", "-P" + Home()});
  struct Row {
    const char* what;
    std::function<void()> act;
    bool terminal;
    std::vector<std::string> program;  // what the terminal runs, or the arguments
  };
  const std::vector<Row> rows = {
      {"ConsoleBtn", [&] { f.ConsoleBtn->click(); }, true, console},
      {"CommandExec", [&] { f.CommandExec->trigger(); }, true, console},
      {"F9", window_key(Qt::Key_F9), true, console},
      {"ApView double-click on a project",
       [&] {
         const QRect r = f.ApView->visualItemRect(f.ApView->item(0));
         QTest::mouseDClick(f.ApView->viewport(), Qt::LeftButton, {}, r.center());
       },
       true, console},
      {"ApView double-click below the projects",
       [&] {
         QWidget* v = f.ApView->viewport();
         QTest::mouseDClick(v, Qt::LeftButton, {}, QPoint(v->width() / 2, v->height() - 2));
       },
       true, console},
      {"ApView Enter", key(f.ApView, Qt::Key_Return), true, console},
      {"ApView M", key(f.ApView, Qt::Key_M), true, console},
      {"ApView M while editing",
       [&] {
         f.EditApClick();
         Key(f.ApView, Qt::Key_M);
         f.SetApEditMode(false);
       },
       true, console},
      {"FilerBtn", [&] { f.FilerBtn->click(); }, false, filer},
      {"FilerExec", [&] { f.FilerExec->trigger(); }, false, filer},
      {"F10", window_key(Qt::Key_F10), false, filer},
      {"ToolExec1", [&] { f.ToolExec1->trigger(); }, true, tool1},
      {"F11", window_key(Qt::Key_F11), true, tool1},
      {"ToolBtn", [&] { f.ToolBtn->click(); }, true, tool1},
      {"ToolExec2 (graphical)", [&] { f.ToolExec2->trigger(); }, false, {Home()}},
      {"ToolExec3", [&] { f.ToolExec3->trigger(); }, true, held({RecorderPath().string(), "three"})},
      {"MakeEditBtn", [&] { f.MakeEditBtn->click(); }, false, {"/j0", Home() + "makefile"}},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    const Recording rec = RunOnce(r.act);
    if (r.terminal) {
      ExpectTerminal(rec, r.program);
    } else {
      EXPECT_EQ(rec.program, gui_);
      EXPECT_EQ(rec.args, r.program);
      EXPECT_EQ(rec.cwd, (prog_ / "a").string());
    }
    EXPECT_TRUE(dialogs_.shown().empty());
  }
  RunsNothing([&] {
    QTest::mouseDClick(f.ApView->viewport(), Qt::RightButton, {},
                       f.ApView->visualItemRect(f.ApView->item(0)).center());
  });
}

// The console gets the composition the environment page shows; the others inherit the
// workbench's own environment.
TEST_F(LauncherTest, OnlyTheConsoleGetsTheComposedEnvironment) {
  TMainForm& f = Open();
  const Recording console = RunOnce([&] { f.ConsoleExecClick(); });
  EXPECT_EQ(console.env_lines, f.ComposedEntries());
  // The counts must match before the loop, which uses the widget's index on the recorded lines.
  ASSERT_EQ(f.Environment->count(), static_cast<int>(console.env_lines.size()));
  for (int i = 0; i < f.Environment->count(); ++i)
    EXPECT_EQ(f.Environment->item(i)->text().toStdString(),
              console.env_lines[static_cast<size_t>(i)]);
  EXPECT_EQ(console.env.at("FOO"), "1");  // COMMON of the environment file
  EXPECT_EQ(console.env.at("MRVHOME"), (prog_ / "a").string());
  // KEEP exists only in own_env_, so its presence shows that the composition builds on that list.
  EXPECT_EQ(console.env.at("KEEP"), "kept");

  // The file manager is launched without an environment block, so it sees the process environment:
  // neither the COMMON entries nor MRVHOME reach it, but the variable set in SetUp does.
  const Recording filer = RunOnce([&] { f.FilerExecClick(); });
  EXPECT_EQ(filer.env.count("FOO"), 0u);
  EXPECT_EQ(filer.env.count("MRVHOME"), 0u);
  EXPECT_EQ(filer.env.at("MRV_RECORD_FILE"), record_);
}

TEST_F(LauncherTest, WhichConsoleStarts) {
  const std::string tools = (prog_ / "tools").string();
  // The space in the name checks that the program path and the argument built from it each arrive
  // in one piece.
  const std::string other = (dir_.path() / "other tools").string();
  struct Case {
    const char* what;
    bool nyacus_on;
    bool nyacus_in_tools;
    bool mrvtools_elsewhere;
    std::vector<std::string> own;  // COMSPEC and SHELL lines
    std::vector<std::string> program;
  };
  // The cases walk down the order of choice: nyacus if it is switched on and present in the tools
  // folder, then COMSPEC, then SHELL, and /bin/sh when neither is given.
  const std::vector<Case> cases = {
      {"NYACUS",
       true,
       true,
       false,
       {"COMSPEC=/bin/sh"},
       {tools + "/nyacus", "-r", tools + "/_nya"}},
      {"NYACUS not chosen", false, true, false, {"COMSPEC=/bin/sh"}, {"/bin/sh"}},
      {"NYACUS missing", true, false, false, {"COMSPEC=/bin/sh"}, {"/bin/sh"}},
      {"MRVTOOLS elsewhere", true, true, true, {}, {other + "/nyacus", "-r", other + "/_nya"}},
      {"no COMSPEC: the login shell", true, false, false, {"SHELL=/bin/bash"}, {"/bin/bash"}},
      {"neither", false, false, false, {}, {"/bin/sh"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both folders are emptied so that a nyacus made for an earlier case cannot be found in this
    // one.
    fs::remove_all(prog_ / "tools");
    fs::remove_all(other);
    if (c.nyacus_in_tools) MakeScript(fs::path(c.mrvtools_elsewhere ? other : tools) / "nyacus");
    WriteFile(prog_ / "Morvane.env",
              std::string(kSampleEnv) +
                  (c.mrvtools_elsewhere ? "[COMMON]\r\nMRVTOOLS=" + other + "\r\n" : ""));
    Settings().NyacusUseCheck = c.nyacus_on;
    TMainForm& f = Open();
    // Rebuilt without the COMSPEC and SHELL of SetUp, so only the lines named by the case are
    // present.
    own_env_ = {"PATH=/usr/bin:/bin", "MRV_RECORD_FILE=" + record_};
    own_env_.insert(own_env_.end(), c.own.begin(), c.own.end());
    const Recording r = RunOnce([&] { f.CommandExec->trigger(); });
    ExpectTerminal(r, c.program);
    EXPECT_TRUE(dialogs_.shown().empty());
  }
}

TEST_F(LauncherTest, RefusalsAndFormatErrorsStartNothing) {
  TMainForm& f = Open();
  struct Case {
    const char* what;
    std::function<void()> set;
    std::function<void()> act;
    std::string shown;
  };
  const std::string missing_home = (dir_.path() / "nowhere").string() + "/";
  const std::vector<Case> cases = {
      {"environment too large",
       [&] { own_env_.push_back("BIG=" + std::string(kEnvEntryLimit, 'x')); },
       [&] { f.ConsoleBtn->click(); }, "環境変数領域が足りません"},
      {"tool option %d", [] { Settings().Tool1Opt = "%d"; }, [&] { f.ToolBtn->click(); },
       "Format '%d' invalid or incompatible with argument."},
      {"two %s", [] { Settings().Tool2Opt = "-P%s -Q%s"; }, [&] { f.ToolExec2->trigger(); },
       "No argument for format '-P%s -Q%s'"},
      {"file manager %d", [] { Settings().FilerOpt = "%d"; }, [&] { f.FilerBtn->click(); },
       "Format '%d' invalid or incompatible with argument."},
      {"editor options in the other order", [] { Settings().EditorOpt = "%s /j%d"; },
       [&] { f.MakeEditBtn->click(); }, "Format '%s /j%d' invalid or incompatible with argument."},
      {"a tag outside 1 to 3", [] {},
       [&] {
         QObject other;
         other.setProperty("Tag", 4);
         f.ToolExec1Click(&other);
       },
       "不正なツール起動が指定されました"},
      {"no tag", [] {}, [&] { f.ToolExec1Click(nullptr); }, "不正なツール起動が指定されました"},
      {"home folder missing", [&] { TMainForm::SetTextOf(f.WorkFolder, missing_home); },
       [&] { f.FilerBtn->click(); }, "作業フォルダが不正です-->" + missing_home},
      {"tool 1 without a program", [] { Settings().Tool1Prog = ""; }, [&] { f.ToolBtn->click(); },
       "No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> saved_env = own_env_;
    const AppSettings saved = Settings();
    const std::string saved_home = Text(f.WorkFolder);
    c.set();
    dialogs_.Clear();
    RunsNothing(c.act);
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.shown()[0].text, c.shown);
    own_env_ = saved_env;
    Settings() = saved;
    TMainForm::SetTextOf(f.WorkFolder, saved_home);
  }
  // A tool with an option that takes no folder is no error.
  Settings().Tool1Opt = "-COM2";
  ExpectTerminal(RunOnce([&] { f.ToolBtn->click(); }),
                 HeldInTerminal({RecorderPath().string(), "-COM2"}));
}

TEST_F(LauncherTest, TheMakeFileEditor) {
  TMainForm& f = Open();
  struct Case {
    const char* opt;
    const char* make_file;
    std::vector<std::string> args;  // empty: nothing starts, silently
  };
  // The path is the home folder and the field's text simply joined, so "../a/makefile" reaches the
  // editor unresolved. An empty field leaves the bare folder, which is not a file, and the
  // launcher returns without a message.
  const std::vector<Case> cases = {
      {"/j%d %s", "makefile", {"/j0", Home() + "makefile"}},
      {"%s", "makefile", {Home() + "makefile"}},
      {"%s", "", {}},  // the home folder itself is no file
      {"%s", "gone.mak", {}},
      {"%s", "../a/makefile", {Home() + "../a/makefile"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.opt) + " " + c.make_file);
    Settings().EditorOpt = c.opt;
    TMainForm::SetTextOf(f.MakeFile, c.make_file);
    dialogs_.Clear();
    // No expected arguments means the launcher has to give up before starting anything; the check
    // for messages after the branches covers both outcomes.
    if (c.args.empty()) {
      RunsNothing([&] { f.MakeEditBtnClick(); });
    } else {
      const Recording r = RunOnce([&] { f.MakeEditBtnClick(); });
      EXPECT_EQ(r.program, gui_);
      EXPECT_EQ(r.args, c.args);
    }
    EXPECT_TRUE(dialogs_.shown().empty());
  }
}

// Without any terminal emulator the console cannot start: the start failure says so.
TEST_F(LauncherTest, NoTerminalEmulatorIsReported) {
  TMainForm& f = Open();
  TempDir empty;
  const std::string none = (empty.path() / "none").string();
  const std::string path = empty.path().string();
  // Hides the fixture's terminal behind a name that does not exist, and PATH then leads to an
  // empty folder, so a search finds no other emulator. The shell itself is given by its full path
  // in own_env_ and does not depend on PATH.
  ScopedEnv terminal("TERMINAL", &none);
  ScopedEnv search("PATH", &path);
  RunsNothing([&] { f.ConsoleBtn->click(); });
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].caption, "CreateProcess異常 (2)");
}

// A program of the settings that is not there says which launcher and which program failed,
// and why, in Japanese; one that ends at once with an error is told with its code.
TEST_F(LauncherTest, FailuresNameTheLauncherAndTheProgram) {
  TMainForm& f = Open();
  const std::string missing = (dir_.path() / "usr/bin/minicom").string();
  const std::string reason = "プログラムが見つかりません (No such file or directory)";
  struct Case {
    const char* what;
    std::function<void()> set, act;
    std::string text;
  };
  const std::vector<Case> cases = {
      {"tool 1", [&] { Settings().Tool1Prog = missing; }, [&] { f.ToolBtn->click(); },
       "ツール１「" + missing + "」を起動できません。\r" + reason},
      {"tool 2, whatever its caption",
       [&] {
         Settings().Tool2Prog = missing;
         Settings().Tool2Title = "印刷";
       },
       [&] { f.ToolExec2->trigger(); }, "ツール２「" + missing + "」を起動できません。\r" + reason},
      {"the file manager", [&] { Settings().FilerProg = missing; }, [&] { f.FilerBtn->click(); },
       "ファイラ「" + missing + "」を起動できません。\r" + reason},
      {"the make-file editor", [&] { Settings().EditorProg = missing; },
       [&] { f.MakeEditBtn->click(); }, "エディタ「" + missing + "」を起動できません。\r" + reason},
      {"the console", [&] { own_env_[2] = "COMSPEC=" + missing; }, [&] { f.ConsoleBtn->click(); },
       "コンソール「" + missing + "」を起動できません。\r" + reason},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AppSettings saved = Settings();
    const std::vector<std::string> saved_env = own_env_;
    c.set();
    dialogs_.Clear();
    RunsNothing(c.act);
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.shown()[0].text, c.text);
    EXPECT_EQ(dialogs_.shown()[0].caption, "CreateProcess異常 (2)");
    EXPECT_EQ(dialogs_.shown()[0].icon, MsgIcon::Error);
    Settings() = saved;
    own_env_ = saved_env;
  }

  // A file manager that ends at once with an error (the desktop's opener with nothing to open
  // a folder with), and one that ends well.
  const fs::path opener = dir_.path() / "bin/xdg-open";
  fs::create_directories(opener.parent_path());
  WriteFile(opener, "#!/bin/sh\nexit 3\n");
  ::chmod(opener.c_str(), 0755);
  ApplicationTitle() = "MorvaneW";
  Settings().FilerProg = opener.string();
  dialogs_.Clear();
  f.FilerBtn->click();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogs_.shown().empty(); }, 5000));
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text,
            "ファイラ「" + opener.string() + "」は起動してすぐに終了コード 3 で終わりました。\r" +
                "xdg-open: 開くためのプログラムがありません（既定のファイラやアプリケーションが設定"
                "されていません）");
  EXPECT_EQ(dialogs_.shown()[0].caption, "MorvaneW");
  EXPECT_EQ(dialogs_.shown()[0].icon, MsgIcon::Error);
  WriteFile(opener, "#!/bin/sh\nexit 0\n");
  dialogs_.Clear();
  f.FilerBtn->click();
  QTest::qWait(500);
  EXPECT_TRUE(dialogs_.shown().empty());
}

}  // namespace
}  // namespace mrv::test
