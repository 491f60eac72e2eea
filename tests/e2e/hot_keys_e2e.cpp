// End to end under a real X server: the main window registers its hot keys as X11 grabs, and
// key presses sent to the server by xdotool, while another program's window has the focus,
// reach it whatever the lock keys: hot key 1 takes the focus, 2 and 3 run the selected
// project's make and rebuild commands through the real driver (a stand-in make records them),
// 4 and 5 start the console and the file manager. A combination that another X client holds
// is named in the failure box; the others still work; closing the window frees every grab.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWindow>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "core/codepage.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "tests/e2e/e2e_main.h"
#include "tests/e2e/xvfb_session.h"
#include "tests/support/test_support.h"
#include "widgets/HotKeyField.h"
#include "widgets/HotKeyPage.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

using namespace mrv::e2e;

// Processes events until done() holds or about a minute has passed (a loaded machine).
bool WaitFor(const std::function<bool()>& done) {
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    ProcessEventsFor(20);
  }
  return done();
}

// Another X client of its own: it can hold a combination, test whether one is free, and read
// the lock keys.
class OtherClient {
 public:
  OtherClient() : c_(xcb_connect(nullptr, nullptr)) {
    root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root;
    symbols_ = xcb_key_symbols_alloc(c_);
  }
  ~OtherClient() {
    xcb_key_symbols_free(symbols_);
    xcb_disconnect(c_);
  }
  // Grabs Ctrl+Alt+sym in every lock variant; false when any is refused (and then nothing held).
  bool Grab(xcb_keysym_t sym) {
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols_, sym);
    bool ok = codes && codes[0] != XCB_NO_SYMBOL;
    for (xcb_keycode_t* k = codes; ok && *k != XCB_NO_SYMBOL; ++k) {
      for (int lock :
           {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2), XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2}) {
        xcb_void_cookie_t cookie = xcb_grab_key_checked(c_, 0, root_, uint16_t(kCtrlAlt | lock), *k,
                                                        XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* e = xcb_request_check(c_, cookie)) {
          free(e);
          ok = false;
        }
      }
    }
    if (!ok)
      for (xcb_keycode_t* k = codes; k && *k != XCB_NO_SYMBOL; ++k)
        xcb_ungrab_key(c_, *k, root_, XCB_MOD_MASK_ANY);
    free(codes);
    xcb_flush(c_);
    return ok;
  }
  void UngrabAll() {
    xcb_ungrab_key(c_, XCB_GRAB_ANY, root_, XCB_MOD_MASK_ANY);
    xcb_flush(c_);
  }
  // Moves sym from its key to a key that had no symbol (the layout changed); false when there is
  // no such key. Restore puts the mapping back.
  bool MoveToSpareKey(xcb_keysym_t sym) {
    const xcb_setup_t* setup = xcb_get_setup(c_);
    first_ = setup->min_keycode;
    count_ = uint8_t(setup->max_keycode - setup->min_keycode + 1);
    xcb_get_keyboard_mapping_reply_t* map =
        xcb_get_keyboard_mapping_reply(c_, xcb_get_keyboard_mapping(c_, first_, count_), nullptr);
    if (!map) return false;
    per_ = map->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
    saved_.assign(syms, syms + size_t(per_) * count_);
    free(map);
    int from = -1, spare = -1;
    for (int k = 0; k < count_; ++k) {
      bool empty = true;
      for (int i = 0; i < per_; ++i) empty = empty && saved_[size_t(k * per_ + i)] == 0;
      if (saved_[size_t(k * per_)] == sym && from < 0) from = k;
      if (empty && spare < 0 && k > 8) spare = k;
    }
    if (from < 0 || spare < 0) return false;
    std::vector<xcb_keysym_t> moved = saved_;
    for (int i = 0; i < per_; ++i) {
      moved[size_t(spare * per_ + i)] = saved_[size_t(from * per_ + i)];
      moved[size_t(from * per_ + i)] = 0;
    }
    xcb_change_keyboard_mapping(c_, count_, first_, per_, moved.data());
    xcb_flush(c_);
    return true;
  }
  void Restore() {
    if (saved_.empty()) return;
    xcb_change_keyboard_mapping(c_, count_, first_, per_, saved_.data());
    xcb_flush(c_);
    saved_.clear();
  }
  // A round trip: every request sent before it has been handled by the server.
  void Sync() { free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }
  uint16_t ModifierState() {
    xcb_query_pointer_reply_t* r =
        xcb_query_pointer_reply(c_, xcb_query_pointer(c_, root_), nullptr);
    uint16_t mask = r ? r->mask : 0;
    free(r);
    return mask;
  }

 private:
  static constexpr uint16_t kCtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
  xcb_connection_t* c_;
  xcb_window_t root_;
  xcb_key_symbols_t* symbols_;
  std::vector<xcb_keysym_t> saved_;
  xcb_keycode_t first_ = 0;
  uint8_t count_ = 0;
  uint8_t per_ = 0;
};

const char kFailureTail[] = "の登録に失敗しました\r環境設定でキー変更するか無効にしてください";

class HotKeysE2E : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(qApp, nullptr) << "no X server: Xvfb could not be started";
    ASSERT_TRUE(OnPath("xdotool"));
    ASSERT_TRUE(OnPath("xterm"));
    ASSERT_TRUE(fs::exists(mrv::test::StageDir() / "runhost"));
    saved_settings_ = Settings();
    // The program folder: the driver, a catalogue of one project, its last selection.
    fs::create_symlink(mrv::test::StageDir() / "runhost", dir_.path() / "runhost");
    fs::create_directories(dir_.path() / "proj");
    mrv::test::WriteFile(dir_.path() / "proj" / "proj.mak", "all:\n");
    mrv::test::WriteFile(dir_.path() / "Morvane.ini",
                         "[P]\r\nEnvSelect=\r\nWorkFolder=proj/\r\nMakeFile=proj.mak\r\n"
                         "MakeCmd=make -f%s\r\nBuildCmd=make -f%s -B\r\n\r\n");
    mrv::test::WriteFile(dir_.path() / "Morvane.reg",
                         "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
                         "\"Last_ApTreeIndex\"=dword:00000001\r\n\r\n");
    // The stand-in make comes first on the PATH that the builds inherit.
    fs::create_directories(dir_.path() / "bin");
    fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "bin" / "make");
    saved_path_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", ((dir_.path() / "bin").string() + ":" + saved_path_).c_str(), 1);
    setenv("MRV_RECORD_FILE", Records().c_str(), 1);

    Settings().ExecWindowDisp = false;  // no terminal window for the driver
    Settings().ExecFinBeep = false;
    Settings().ViewerAuto = false;
    Settings().FilerProg = mrv::test::RecorderPath().string();
    Settings().FilerOpt = "filer %s";
    // The console runs inside the terminal emulator: the stand-in again.
    fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "bin" / "fake-term");
    const char* terminal = std::getenv("TERMINAL");
    saved_terminal_ = terminal ? std::optional<std::string>(terminal) : std::nullopt;
    setenv("TERMINAL", (dir_.path() / "bin" / "fake-term").c_str(), 1);
  }
  void TearDown() override {
    // The keyboard as Xvfb starts it, whatever a test made of it.
    Shell("setxkbmap -layout us -variant '' -option '' 2>&1");
    if (form_) {
      form_->UnregisterHotKeys();
      form_.reset();
    }
    if (cover_ > 0) {
      kill(cover_, SIGTERM);
      waitpid(cover_, nullptr, 0);
    }
    setenv("PATH", saved_path_.c_str(), 1);
    if (saved_terminal_)
      setenv("TERMINAL", saved_terminal_->c_str(), 1);
    else
      unsetenv("TERMINAL");
    Settings() = saved_settings_;
  }

  std::string Records() const { return (dir_.path() / "records.log").string(); }
  std::vector<mrv::test::Recording> Recordings() const {
    return mrv::test::ReadRecordings(Records());
  }

  TMainForm& Show() {
    MainFormOptions options;
    options.program_path = (dir_.path() / "Morvane").string();
    options.temp_folder = dir_.path().string();
    options.registry_file = (dir_.path() / "Morvane.reg").string();
    form_ = std::make_unique<TMainForm>(options);
    form_->resize(900, 600);
    form_->show();
    WaitFor([&] { return form_->windowHandle() && form_->windowHandle()->isExposed(); });
    ProcessEventsFor(200);
    return *form_;
  }

  // An xterm on top with the focus, as another program the user works in.
  void CoverAndFocus() {
    if (cover_ <= 0) {
      char a0[] = "xterm", a1[] = "-geometry", a2[] = "100x40+0+0", a3[] = "-title",
           a4[] = "e2e-cover", a5[] = "-e", a6[] = "sleep", a7[] = "600";
      char* argv[] = {a0, a1, a2, a3, a4, a5, a6, a7, nullptr};
      ASSERT_EQ(posix_spawnp(&cover_, "xterm", nullptr, nullptr, argv, environ), 0);
      cover_window_ =
          Shell("timeout 90 xdotool search --sync --onlyvisible --name '^e2e-cover$' | head -1");
      ASSERT_FALSE(cover_window_.empty()) << "the covering window did not appear";
    }
    Shell("xdotool windowraise " + cover_window_ + " windowfocus --sync " + cover_window_);
    ProcessEventsFor(100);
    ASSERT_EQ(Shell("xdotool getwindowfocus"), cover_window_) << "the cover did not get the focus";
    ASSERT_FALSE(FormHasFocus());
  }
  bool FormHasFocus() const {
    return Shell("xdotool getwindowfocus") == std::to_string(form_->winId());
  }
  void Press(const char* keys) {
    ASSERT_EQ(std::system((std::string("xdotool key ") + keys).c_str()), 0) << keys;
  }

  // The make and rebuild commands: one record of the stand-in make each, in the home folder.
  void ExpectBuild(const char* keys, std::vector<std::string> args) {
    SCOPED_TRACE(keys);
    CoverAndFocus();
    const size_t before = Recordings().size();
    Press(keys);
    ASSERT_TRUE(WaitFor([&] { return Recordings().size() > before; })) << "nothing was run";
    WaitFor([&] { return form_->StatusText(0) == "0"; });
    const mrv::test::Recording rec = Recordings().back();
    EXPECT_EQ(rec.args, args);
    EXPECT_EQ(fs::canonical(rec.cwd), fs::canonical(dir_.path() / "proj"));
    EXPECT_EQ(form_->StatusText(0), "0");
    EXPECT_TRUE(FormHasFocus());
  }
  void ExpectFocus(const char* keys) {
    SCOPED_TRACE(keys);
    CoverAndFocus();
    Press(keys);
    EXPECT_TRUE(WaitFor([&] { return FormHasFocus(); })) << "the window did not take the focus";
  }
  // The console (the terminal emulator) and the file manager: one record each.
  void ExpectConsole(const char* keys) {
    const mrv::test::Recording rec = ExpectLaunch(keys);
    EXPECT_EQ(rec.program, (dir_.path() / "bin" / "fake-term").string());
    ASSERT_FALSE(rec.args.empty());
    EXPECT_EQ(rec.args[0], "-T");
  }
  void ExpectFiler(const char* keys) {
    const mrv::test::Recording rec = ExpectLaunch(keys);
    ASSERT_FALSE(rec.args.empty());
    EXPECT_EQ(rec.args[0], "filer");
  }
  mrv::test::Recording ExpectLaunch(const char* keys) {
    SCOPED_TRACE(keys);
    CoverAndFocus();
    const size_t before = Recordings().size();
    Press(keys);
    EXPECT_TRUE(WaitFor([&] { return Recordings().size() > before; })) << "nothing was started";
    EXPECT_TRUE(WaitFor([&] { return FormHasFocus(); }));
    const std::vector<mrv::test::Recording> all = Recordings();
    if (all.size() <= before) return {};
    EXPECT_EQ(fs::canonical(all.back().cwd), fs::canonical(dir_.path() / "proj"));
    return all.back();
  }

  mrv::test::TempDir dir_;
  mrv::AppSettings saved_settings_;
  std::string saved_path_;
  std::optional<std::string> saved_terminal_;
  mrv::ScriptedDialogService dialogs_;
  std::unique_ptr<TMainForm> form_;
  pid_t cover_ = -1;
  std::string cover_window_;
};

TEST_F(HotKeysE2E, EachKeyActsWhileAnotherWindowHasTheFocusWhateverTheLockKeys) {
  TMainForm& form = Show();
  ASSERT_TRUE(dialogs_.shown().empty()) << dialogs_.Texts()[0];
  ASSERT_EQ(TMainForm::TextOf(form.ProjectName), "P");
  OtherClient probe;
  struct Locks {
    const char* name;
    const char* toggle;  // keys that get there from the row before
    uint16_t mask;
  } locks[] = {{"no lock", nullptr, 0},
               {"Caps Lock", "Caps_Lock", XCB_MOD_MASK_LOCK},
               {"Caps Lock and Num Lock", "Num_Lock", XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2},
               {"Num Lock", "Caps_Lock", XCB_MOD_MASK_2}};
  for (const Locks& l : locks) {
    SCOPED_TRACE(l.name);
    if (l.toggle) Press(l.toggle);
    ProcessEventsFor(100);
    ASSERT_EQ(probe.ModifierState() & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), l.mask);
    ExpectFocus("ctrl+alt+j");
    ExpectBuild("ctrl+alt+k", {"-fproj.mak"});
    ExpectBuild("ctrl+alt+l", {"-fproj.mak", "-B"});
    ExpectConsole("ctrl+alt+i");
    ExpectFiler("ctrl+alt+o");
  }
  Press("Num_Lock");
  EXPECT_TRUE(dialogs_.Texts().size() == 8u) << "one confirmation for each build";
}

TEST_F(HotKeysE2E, AKeyHeldByAnotherClientIsNamedAndTheOthersWork) {
  OtherClient holder;
  ASSERT_TRUE(holder.Grab('k'));
  TMainForm& form = Show();
  ASSERT_EQ(dialogs_.Texts(),
            std::vector<std::string>{std::string("ホットキー ２ ") + kFailureTail});
  EXPECT_EQ(dialogs_.shown()[0].caption, "MorvaneW エラー");
  dialogs_.Clear();

  ExpectFocus("ctrl+alt+j");
  ExpectBuild("ctrl+alt+l", {"-fproj.mak", "-B"});
  ExpectConsole("ctrl+alt+i");
  ExpectFiler("ctrl+alt+o");
  // Ctrl+Alt+K goes to the client that holds it.
  CoverAndFocus();
  const size_t before = Recordings().size();
  Press("ctrl+alt+k");
  ProcessEventsFor(500);
  EXPECT_EQ(Recordings().size(), before);
  EXPECT_FALSE(FormHasFocus());

  // Released by its holder and applied again, it is ours.
  holder.UngrabAll();
  holder.Sync();  // released before the window asks for it
  form.UnregisterHotKeys();
  form.RegisterHotKeys();
  EXPECT_EQ(dialogs_.shown().size(), 1u) << "only the confirmation of the rebuild";
  ExpectBuild("ctrl+alt+k", {"-fproj.mak"});
}

TEST_F(HotKeysE2E, TheSameKeyTwiceInTheProgramFailsAndTheCloseFreesEveryGrab) {
  Settings().HotKey3 = Settings().HotKey1;
  Show();
  ASSERT_EQ(dialogs_.Texts(),
            std::vector<std::string>{std::string("ホットキー ３ ") + kFailureTail});
  ExpectFocus("ctrl+alt+j");

  // A code without a key symbol, or no key at all, is refused and grabs nothing.
  EXPECT_FALSE(mrv::HotKeys::Current().Register(2000, 0, 0));
  EXPECT_FALSE(mrv::HotKeys::Current().Register(2001, mrv::kHotKeyModControl, 0xFF));

  OtherClient other;
  EXPECT_FALSE(other.Grab('j'));
  EXPECT_TRUE(other.Grab('l'));  // never taken: hot key 3 failed
  other.UngrabAll();
  dialogs_.Clear();
  form_->close();  // the close question is answered Yes
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  for (xcb_keysym_t sym : {'j', 'k', 'i', 'o'}) EXPECT_TRUE(other.Grab(sym)) << char(sym);
  other.UngrabAll();
}

// Presses are handled in whatever loop runs: a modal dialog's, and the wait of a command.
TEST_F(HotKeysE2E, APressActsInsideAModalDialogAndWhileACommandRuns) {
  TMainForm& form = Show();
  // The status text as each start of the file manager is first seen.
  std::vector<std::string> status_at_start;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (Recordings().size() > status_at_start.size()) status_at_start.push_back(form.StatusText(0));
  });
  poll.start(20);

  QDialog dialog;
  dialog.setModal(true);
  QTimer::singleShot(200, [&] { Press("ctrl+alt+o"); });
  QTimer close_when_started;
  QObject::connect(&close_when_started, &QTimer::timeout, [&] {
    if (!status_at_start.empty()) dialog.accept();
  });
  close_when_started.start(20);
  QTimer::singleShot(60000, &dialog, &QDialog::reject);
  EXPECT_EQ(dialog.exec(), QDialog::Accepted) << "no press reached the dialog's loop";
  close_when_started.stop();

  // The command runs until the press has started the file manager (at most two minutes).
  const fs::path started = dir_.path() / "started";
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (status_at_start.size() >= 2 && !fs::exists(started)) mrv::test::WriteFile(started, "");
  });
  TMainForm::SetTextOf(form.EtcCmd, "timeout 120 sh -c \"until [ -e " + started.string() +
                                        " ]; do sleep 0.1; done\"");
  QTimer::singleShot(500, [&] { Press("ctrl+alt+o"); });
  form.RunCommand(3);
  EXPECT_EQ(form.StatusText(0), "0");
  ASSERT_EQ(status_at_start.size(), 2u);
  EXPECT_EQ(status_at_start[1], "実行中") << "the press waited for the command to end";
}

// A key that moves to another key code with a change of the layout keeps working.
TEST_F(HotKeysE2E, AChangeOfTheKeyboardMappingKeepsTheKeys) {
  Show();
  OtherClient layout;
  // Held once the window has grabbed it again on its key of the moment (a client connected
  // after the change sees the new mapping).
  auto regrabbed = [&] {
    layout.Sync();
    ProcessEventsFor(300);
    return WaitFor([] {
      OtherClient probe;
      const bool free = probe.Grab('j');
      probe.UngrabAll();
      return !free;
    });
  };
  ASSERT_TRUE(layout.MoveToSpareKey('j'));
  ASSERT_TRUE(regrabbed()) << "Ctrl+Alt+J was not grabbed on its new key";
  ExpectFocus("ctrl+alt+j");
  layout.Restore();
  ASSERT_TRUE(regrabbed()) << "Ctrl+Alt+J was not grabbed on its old key again";
  ExpectFocus("ctrl+alt+j");
}

// The key field takes keys as the keyboard has them: Shift+1 is the key 1, Shift+; the key ;.
TEST_F(HotKeysE2E, TheKeyFieldTakesTheKeysAsTyped) {
  mrv::AppSettings settings;
  THotKeyPage page(settings, nullptr, nullptr);
  page.show();
  WaitFor([&] { return page.windowHandle() && page.windowHandle()->isExposed(); });
  ProcessEventsFor(200);
  page.HotKeyChangeBtn->click();
  const std::string window = std::to_string(page.winId());
  Shell("xdotool windowfocus --sync " + window);
  page.HotKey[0]->setFocus();
  ASSERT_TRUE(WaitFor([&] { return page.isActiveWindow() && page.HotKey[0]->hasFocus(); }))
      << "the key field did not get the focus";
  struct Row {
    const char* keys;
    mrv::ShortCut code;
  } rows[] = {
      {"shift+1", 0xC031}, {"j", 0xC04A}, {"ctrl+shift+semicolon", 0x60BA}, {"alt+F12", 0x807B}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys);
    Press(r.keys);
    EXPECT_TRUE(WaitFor([&] { return settings.HotKey1 == r.code; }))
        << std::hex << settings.HotKey1;
  }
  Press("Tab");
  EXPECT_TRUE(WaitFor([&] { return page.HotKeyEnable[0]->hasFocus(); }));
  EXPECT_EQ(settings.HotKey1, 0x807B);
}

// The program itself: its grabs are held while it runs and gone once it has ended, however it
// ended (here by a signal, with no close of its own).
TEST_F(HotKeysE2E, TheProgramsGrabsAreGoneWhenItEnds) {
  const fs::path program = mrv::test::StageDir() / "Morvane";
  ASSERT_TRUE(fs::exists(program));
  for (const char* sub : {"config", "run", "tmp"}) fs::create_directories(dir_.path() / sub);
  fs::permissions(dir_.path() / "run", fs::perms::owner_all, fs::perm_options::replace);
  std::vector<std::string> env_text;
  auto replaced = [](const std::string& entry) {
    for (const char* name : {"XDG_CONFIG_HOME=", "XDG_RUNTIME_DIR=", "TMPDIR=", "QT_QPA_PLATFORM="})
      if (entry.rfind(name, 0) == 0) return true;
    return false;
  };
  for (char** e = environ; *e; ++e)
    if (!replaced(*e)) env_text.push_back(*e);
  env_text.push_back("XDG_CONFIG_HOME=" + (dir_.path() / "config").string());
  env_text.push_back("XDG_RUNTIME_DIR=" + (dir_.path() / "run").string());
  env_text.push_back("TMPDIR=" + (dir_.path() / "tmp").string());
  std::vector<char*> envp;
  for (std::string& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string path = program.string();
  char* argv[] = {path.data(), nullptr};
  pid_t pid = -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ASSERT_EQ(posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, envp.data()), 0);
  posix_spawn_file_actions_destroy(&actions);
  const std::string window =
      Shell("timeout 90 xdotool search --sync --onlyvisible --name 'MorvaneW' | head -1");
  OtherClient other;
  // A probe that found the key free lets go of it at once, so it never takes it from the program.
  auto free_now = [&](xcb_keysym_t sym) {
    const bool free = other.Grab(sym);
    other.UngrabAll();
    return free;
  };
  const std::string name = window.empty() ? "" : Shell("xdotool getwindowname " + window);
  const bool held = !window.empty() && WaitFor([&] { return !free_now('j'); });
  kill(pid, SIGTERM);
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_FALSE(window.empty()) << "the program showed no window";
  EXPECT_TRUE(held) << "Ctrl+Alt+J was free while the program ran (window " << name << ")";
  for (xcb_keysym_t sym : {'j', 'k', 'l', 'i', 'o'})
    EXPECT_TRUE(WaitFor([&] { return free_now(sym); })) << char(sym);
}

// A combination whose key the server acts on at that level (a console switch, a video-mode
// switch, the end of the server) never reaches a client: it fails as one that another client
// holds, and the failure box names it. The same keys at other levels are ours.
TEST_F(HotKeysE2E, AKeyTheServerKeepsIsNamedInTheFailureBox) {
  ASSERT_TRUE(OnPath("setxkbmap"));
  Settings().HotKey2 = 0xC074;  // Ctrl+Alt+F5
  Settings().HotKey3 = 0x6074;  // Ctrl+Shift+F5
  Settings().HotKey4 = 0xC06D;  // Ctrl+Alt+keypad -
  Settings().HotKey5 = 0xC07B;  // Ctrl+Alt+F12
  Show();
  ASSERT_EQ(dialogs_.Texts(),
            std::vector<std::string>{std::string("ホットキー ２ ４ ５ ") + kFailureTail});
  EXPECT_EQ(dialogs_.shown()[0].caption, "MorvaneW エラー");
  dialogs_.Clear();
  ExpectFocus("ctrl+alt+j");
  ExpectBuild("ctrl+shift+F5", {"-fproj.mak", "-B"});

  using mrv::kHotKeyModAlt, mrv::kHotKeyModControl, mrv::kHotKeyModShift;
  constexpr unsigned kCtrlAlt = kHotKeyModControl | kHotKeyModAlt;
  struct Row {
    const char* keys;  // as xdotool names them
    unsigned modifiers, virtual_key;
    bool ours;
  };
  const Row rows[] = {
      {"ctrl+alt+F1", kCtrlAlt, 0x70, false},
      {"ctrl+alt+F12", kCtrlAlt, 0x7B, false},
      {"ctrl+alt+KP_Add", kCtrlAlt, 0x6B, false},
      {"ctrl+alt+shift+F1", kCtrlAlt | kHotKeyModShift, 0x70, true},
      {"alt+F1", kHotKeyModAlt, 0x70, true},
      {"ctrl+alt+KP_5", kCtrlAlt, 0x65, true},
      // Without the layout options that give them their server actions.
      {"ctrl+alt+KP_Multiply", kCtrlAlt, 0x6A, true},
      {"ctrl+alt+BackSpace", kCtrlAlt, 0x08, true},
  };
  mrv::HotKeys& keys = mrv::HotKeys::Current();
  auto pressed = std::make_shared<std::vector<int>>();
  keys.SetHandler([pressed](int id) { pressed->push_back(id); });
  int id = 2000;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.keys);
    const bool registered = keys.Register(id, r.modifiers, r.virtual_key);
    EXPECT_EQ(registered, r.ours);
    if (registered) {
      Press(r.keys);
      EXPECT_TRUE(WaitFor([&] { return !pressed->empty() && pressed->back() == id; }))
          << "the press did not arrive";
    }
    keys.Unregister(id++);
  }

  // With the options, Ctrl+Alt+Backspace ends the server and Ctrl+Alt+keypad * breaks grabs:
  // a registration made before is let go with the change of the layout, and a new one fails.
  ASSERT_TRUE(keys.Register(2100, kCtrlAlt, 0x08));
  ASSERT_TRUE(keys.Register(2101, kCtrlAlt, 0x6A));
  OtherClient other;
  auto free_now = [&](xcb_keysym_t sym) {
    const bool free = other.Grab(sym);
    other.UngrabAll();
    return free;
  };
  const xcb_keysym_t backspace = 0xff08, kp_multiply = 0xffaa;
  EXPECT_FALSE(free_now(backspace));
  Shell("setxkbmap -option terminate:ctrl_alt_bksp -option grab:break_actions");
  EXPECT_TRUE(WaitFor([&] { return free_now(backspace) && free_now(kp_multiply); }))
      << "a key the server now keeps is still grabbed";
  EXPECT_FALSE(keys.Register(2102, kCtrlAlt, 0x08));
  EXPECT_FALSE(keys.Register(2103, kCtrlAlt, 0x6A));
  EXPECT_FALSE(keys.Register(2104, kCtrlAlt, 0x6F));  // keypad /
  for (int i = 2100; i <= 2104; ++i) keys.Unregister(i);
  form_->UnregisterHotKeys();
  form_->RegisterHotKeys();  // the window's handler again
}

// A new layout moves the symbols to other keys: every hot key is grabbed again where its
// symbol is now, and the key where it was is no longer ours. An xmodmap change likewise.
TEST_F(HotKeysE2E, ANewLayoutMovesTheKeysWithIt) {
  ASSERT_TRUE(OnPath("setxkbmap"));
  ASSERT_TRUE(OnPath("xmodmap"));
  Show();
  // Held by us on its key of the moment (a client connected after the change sees the new
  // mapping).
  auto held = [](xcb_keysym_t sym) {
    return WaitFor([sym] {
      OtherClient probe;
      const bool free = probe.Grab(sym);
      probe.UngrabAll();
      return !free;
    });
  };
  auto nothing_runs = [&](const char* keys) {
    SCOPED_TRACE(keys);
    CoverAndFocus();
    const size_t before = Recordings().size();
    Press(keys);
    ProcessEventsFor(500);
    EXPECT_EQ(Recordings().size(), before);
    EXPECT_FALSE(FormHasFocus());
  };

  Shell("setxkbmap us -variant dvorak");
  ASSERT_NE(Shell("xmodmap -pk | grep -E '^ +45 '").find("(t)"), std::string::npos)
      << "the dvorak layout is not in force";
  ASSERT_TRUE(held('k')) << "Ctrl+Alt+K was not grabbed on its dvorak key";
  ExpectBuild("ctrl+alt+k", {"-fproj.mak"});
  nothing_runs("ctrl+alt+t");  // where K is on the US layout
  ExpectFocus("ctrl+alt+j");

  Shell("setxkbmap us");
  ASSERT_TRUE(held('k'));
  ExpectBuild("ctrl+alt+k", {"-fproj.mak"});

  // K and X swap keys.
  Shell("xmodmap -e 'keycode 45 = x X' -e 'keycode 53 = k K'");
  ASSERT_TRUE(held('k'));
  ExpectBuild("ctrl+alt+k", {"-fproj.mak"});
  nothing_runs("ctrl+alt+x");
}

}  // namespace

int main(int argc, char** argv) { return mrv::e2e::RunTestsOnXvfb(argc, argv); }
