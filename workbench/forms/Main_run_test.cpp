// Real runs of the main window's command runner: the real driver runhost, the relay pipe and
// the log, with the stand-in make mrv_recorder recording what it was given.
#include <dirent.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/environment.h"
#include "core/option_format.h"
#include "core/quoting.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/hot_keys.h"
#include "platform/process_launch.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"
#include "widgets/ExecLogView.h"

namespace {

namespace fs = std::filesystem;
using mrv::test::ReadRecordings;

constexpr char kEnvFile[] =
    "[COMMON]\r\n"
    "X=common\r\n"
    "PATH=%PATH%;/c\r\n"
    "COMMONONLY=%MRVHOME%\r\n"
    "[app]\r\n"
    "X=set\r\n"
    "PATH=%PATH%;X\r\n"
    "/MRVDIR=ignored\r\n"
    "MRVHOME=%MRVHOME%/set\r\n"
    "[empty]\r\n";

// The process group of a live process, or -1 once it is gone (zombies count as gone).
long GroupOf(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(in, text)) return -1;
  size_t paren = text.rfind(')');
  std::istringstream rest(text.substr(paren + 2));
  char state;
  long ppid, pgrp;
  if (!(rest >> state >> ppid >> pgrp) || state == 'Z') return -1;
  return pgrp;
}

// Every live process of a process group.
std::set<long> GroupMembers(long group) {
  std::set<long> members;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    long pid = std::atol(e->d_name);
    if (pid > 0 && GroupOf(pid) == group) members.insert(pid);
  }
  if (proc) closedir(proc);
  return members;
}

// The numbers that follow "pid=" in a text.
std::vector<long> PidsIn(const std::string& text) {
  std::vector<long> pids;
  std::regex re("pid=(\\d+)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), re); it != std::sregex_iterator();
       ++it)
    pids.push_back(std::stol((*it)[1]));
  return pids;
}

// Runs fn once the log holds at least `count` "pid=" marks, looking every 20 ms.
void WhenLogHasPids(TMainForm* form, size_t count, std::function<void()> fn) {
  auto* timer = new QTimer(form);
  QObject::connect(timer, &QTimer::timeout, form, [=] {
    if (PidsIn(form->ExecLog->buffer().Text()).size() < count) return;
    timer->stop();
    timer->deleteLater();
    fn();
  });
  timer->start(20);
}

class RunCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mrv::test::EnsureApplication();
    // The program folder holds the real driver, so the window finds it beside itself.
    fs::create_symlink(mrv::test::StageDir() / "runhost", dir_.path() / "runhost");
    mrv::test::WriteFile(dir_.path() / "Morvane.env", kEnvFile);
    home_ = dir_ / "home";
    fs::create_directories(home_);
    record_ = dir_ / "record.log";
    MakeForm();
  }

  void MakeForm() {
    form_.reset();
    MainFormOptions options;
    options.program_path = dir_ / "Morvane";
    options.temp_folder = dir_.path().string();
    options.registry_file = dir_ / "Morvane.reg";
    form_ = std::make_unique<TMainForm>(options);
    form_->EnvDefinitionFile = mrv::IniFile::Parse(kEnvFile);
    process_env_ = {"PATH=/usr/bin:/bin", "MRV_RECORD_FILE=" + record_, "X=process",
                    "MrvHome=/from/process", "KEEP=kept"};
    form_->ProcessEnvironmentSource = [this] { return process_env_; };
    Settings() = mrv::AppSettings();
    Settings().ExecWindowDisp = false;
    Settings().ViewerAuto = false;
    SetProject("app", home_, "app.mak", Recorder() + " make -f %s", Recorder() + " rebuild %s");
  }

  static std::string Recorder() { return mrv::QuoteText(mrv::test::RecorderPath().string()); }

  void SetProject(const std::string& env, const std::string& folder, const std::string& make_file,
                  const std::string& make_cmd, const std::string& build_cmd) {
    TMainForm::SetTextOf(form_->EnvSelect, env);
    TMainForm::SetTextOf(form_->WorkFolder, folder);
    TMainForm::SetTextOf(form_->MakeFile, make_file);
    TMainForm::SetTextOf(form_->MakeCmd, make_cmd);
    TMainForm::SetTextOf(form_->BuildCmd, build_cmd);
  }

  std::vector<mrv::test::Recording> Recordings() { return ReadRecordings(record_); }
  std::string Log() const { return form_->ExecLog->buffer().Text(); }
  std::string EtcText() const { return TMainForm::TextOf(form_->EtcCmd); }
  std::vector<std::string> History() const {
    std::vector<std::string> items;
    for (int i = 0; i < form_->EtcCmd->count(); ++i)
      items.push_back(form_->EtcCmd->itemText(i).toStdString());
    return items;
  }

  mrv::test::TempDir dir_;
  std::string home_;
  std::string record_;
  std::vector<std::string> process_env_;
  mrv::ScriptedDialogService dialogs_;
  mrv::RecordingDesktopServices desktop_;
  mrv::RecordingHotKeys hot_keys_;  // showing the window registers the hot keys
  std::unique_ptr<TMainForm> form_;
};

TEST_F(RunCommandTest, KeysButtonsAndMenuItemsRunTheirCommands) {
  form_->show();
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  struct Row {
    const char* what;
    std::function<void()> act;
    std::vector<std::string> args;
    const char* label;
  };
  auto key = [this](Qt::Key k, Qt::KeyboardModifiers m) {
    return [this, k, m] { QTest::keyClick(form_.get(), k, m); };
  };
  const std::vector<Row> rows = {
      {"F8", key(Qt::Key_F8, Qt::NoModifier), {"make", "-f", "app.mak"}, "メイクコマンド"},
      {"Ctrl+F8", key(Qt::Key_F8, Qt::ControlModifier), {"rebuild", "app.mak"}, "再構築コマンド"},
      {"Shift+F8", key(Qt::Key_F8, Qt::ShiftModifier), {"any", "text"}, "任意コマンド"},
      {"MakeBtn", [this] { form_->MakeBtn->click(); }, {"make", "-f", "app.mak"}, "メイクコマンド"},
      {"ReBuildBtn",
       [this] { form_->ReBuildBtn->click(); },
       {"rebuild", "app.mak"},
       "再構築コマンド"},
      {"EtcExecBtn", [this] { form_->EtcExecBtn->click(); }, {"any", "text"}, "任意コマンド"},
      {"MakeCmdMenu",
       [this] { form_->MakeCmdMenu->trigger(); },
       {"make", "-f", "app.mak"},
       "メイクコマンド"},
      {"BuildCmdMenu",
       [this] { form_->BuildCmdMenu->trigger(); },
       {"rebuild", "app.mak"},
       "再構築コマンド"},
      {"EtcCommandMenu",
       [this] { form_->EtcCommandMenu->trigger(); },
       {"any", "text"},
       "任意コマンド"},
  };
  size_t runs = 0;
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    TMainForm::SetTextOf(form_->EtcCmd, Recorder() + " any text");
    const std::string any = EtcText();
    dialogs_.Clear();
    r.act();
    auto recs = Recordings();
    ASSERT_EQ(recs.size(), ++runs);
    EXPECT_EQ(recs.back().args, r.args);
    EXPECT_EQ(fs::path(recs.back().cwd), fs::path(home_));
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    const mrv::ShownDialog& box = dialogs_.shown()[0];
    std::string command = r.args[0] == "make"      ? Recorder() + " make -f app.mak"
                          : r.args[0] == "rebuild" ? Recorder() + " rebuild app.mak"
                                                   : any;
    EXPECT_EQ(box.text, mrv::QuoteText(command) + "\r\r" + r.label + "を実行します。");
    EXPECT_EQ(box.caption, form_->Caption());
    EXPECT_EQ(box.icon, mrv::MsgIcon::Question);
    EXPECT_EQ(box.buttons, mrv::MsgButtons::OkCancel);
    EXPECT_EQ(EtcText(), command);  // a make or rebuild run leaves its command in the box
    EXPECT_EQ(form_->StatusText(0), "0");
  }
}

TEST_F(RunCommandTest, EnvironmentPrecedenceReachesTheBuild) {
  form_->RunCommand(1);
  auto recs = Recordings();
  ASSERT_EQ(recs.size(), 1u);
  const auto& env = recs[0].env;
  EXPECT_EQ(env.at("X"), "set");
  EXPECT_EQ(env.at("PATH"), "/usr/bin:/bin;/c;X");
  EXPECT_EQ(env.at("MRVHOME"), home_ + "/set");  // the set's line over the workbench's value
  EXPECT_EQ(env.at("COMMONONLY"), home_);
  EXPECT_EQ(env.at("MRVDIR"), dir_.path().string());
  EXPECT_EQ(env.at("MRVTOOLS"), dir_ / "tools");
  EXPECT_EQ(env.at("MRVHOMEPATH"), dir_.path().string());
  EXPECT_EQ(env.at("MRVDRIVE"), "");
  EXPECT_EQ(env.at("KEEP"), "kept");
  EXPECT_EQ(env.count("MrvHome"), 0u);  // replaced by the workbench's MRVHOME
  // The build sees exactly the composition, in its order.
  EXPECT_EQ(recs[0].env_lines, form_->ComposedEntries());

  // The page shows the composition, the set's lines unexpanded, and the size.
  const auto entries = form_->ComposedEntries();
  ASSERT_EQ(form_->Environment->count(), static_cast<int>(entries.size()));
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(form_->Environment->item(static_cast<int>(i))->text().toStdString(), entries[i]);
  EXPECT_EQ(form_->EnvDetail->toPlainText().toStdString(),
            "X=set\nPATH=%PATH%;X\n/MRVDIR=ignored\nMRVHOME=%MRVHOME%/set");
  size_t size = 1;
  for (const auto& e : entries) size += e.size() + 1;
  EXPECT_EQ(form_->EnvTotalSize->text().toStdString(), "合計サイズ： " + std::to_string(size));

  // A click shows one entry whole; the next composition brings the set's lines back.
  form_->Environment->setCurrentRow(0);
  form_->EnvironmentClick();
  EXPECT_EQ(form_->EnvDetail->toPlainText().toStdString(), entries[0]);
}

TEST_F(RunCommandTest, NoSetLeavesTheDetailEmpty) {
  for (const char* choice : {"(None)", "", "empty", "missing", "(none)"}) {
    SCOPED_TRACE(choice);
    TMainForm::SetTextOf(form_->EnvSelect, choice);
    form_->ComposeEnvironment(choice);
    EXPECT_EQ(form_->EnvDetail->toPlainText().toStdString(), "");
    EXPECT_EQ(form_->ExpandEnvRefs("%X%"), "common");
  }
}

// The size rule is what a started program can be given: a desktop session's environment with
// a large COMMON runs; the limit itself runs and one byte more is refused; so is one entry of
// the entry limit. The page shows the limit beside the size.
TEST_F(RunCommandTest, SizeRuleIsWhatAProgramCanBeGiven) {
  EXPECT_EQ(form_->EnvSizeLimit->text().toStdString(),
            "上限： " + std::to_string(mrv::EnvBlockLimit()));
  const size_t limit = mrv::EnvBlockLimit();
  const std::vector<std::string> desktop = {"LS_COLORS=" + std::string(1700, 'c'),
                                            "XDG_DATA_DIRS=" + std::string(400, 'd'),
                                            "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/1000/bus",
                                            "SESSION_MANAGER=" + std::string(90, 's')};
  std::string common = "[COMMON]\r\n";
  for (int i = 0; i < 300; ++i)
    common += "TOOL" + std::to_string(i) + "=/opt/tools/" + std::to_string(i) + "\r\n";
  form_->EnvDefinitionFile = mrv::IniFile::Parse(common + "[app]\r\nX=set\r\n");
  struct Row {
    const char* what;
    size_t block;      // 0: as composed
    size_t one_entry;  // an entry of this length instead
    bool runs;
  } rows[] = {
      {"desktop session and a large COMMON", 0, 0, true},
      {"block of the limit", limit, 0, true},
      {"block one byte over", limit + 1, 0, false},
      {"entry just below the entry limit", 0, mrv::kEnvEntryLimit - 1, true},
      {"entry of the entry limit", 0, mrv::kEnvEntryLimit, false},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    process_env_.resize(5);
    process_env_.insert(process_env_.end(), desktop.begin(), desktop.end());
    size_t base = form_->ComposeEnvironment("app");
    if (r.block) {
      // Entries "Fn=..." below the entry limit fill the block to the size wanted.
      size_t left = r.block - base;
      for (int i = 0; left > 0; ++i) {
        const size_t n = std::min(left, size_t{100000});
        const std::string name = "F" + std::to_string(i) + "=";
        process_env_.push_back(name + std::string(n - 1 - name.size(), 'f'));
        left -= n;
      }
    }
    if (r.one_entry) process_env_.push_back("E=" + std::string(r.one_entry - 2, 'e'));
    dialogs_.Clear();
    const size_t runs = Recordings().size();
    form_->RunCommand(1);
    const size_t size = form_->ComposeEnvironment("app");
    if (r.block) {
      EXPECT_EQ(size, r.block);
    }
    EXPECT_EQ(form_->EnvTotalSize->text().toStdString(), "合計サイズ： " + std::to_string(size));
    if (r.runs) {
      ASSERT_EQ(Recordings().size(), runs + 1);
      // The build got every entry.
      EXPECT_EQ(Recordings().back().env_lines.size(), form_->ComposedEntries().size());
      EXPECT_EQ(form_->StatusText(0), "0");
    } else {
      EXPECT_EQ(Recordings().size(), runs);
      EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{"環境変数領域が足りません"});
      EXPECT_EQ(form_->Environment->count(), static_cast<int>(form_->ComposedEntries().size()));
    }
  }
}

TEST_F(RunCommandTest, RefusalsAndCancelRunNothing) {
  struct Row {
    const char* what;
    std::function<void()> prepare;
    int kind;
    std::vector<std::string> texts;
    bool composed;
  } rows[] = {
      {"editing",
       [this] { form_->ApInfoEditBtn->setEnabled(false); },
       1,
       {"プロジェクト編集中は実行できません"},
       false},
      {"viewer running",
       [this] { form_->ViewerBtn->setEnabled(false); },
       1,
       {"実行ログのビューワ起動中は実行できません"},
       false},
      {"empty make command",
       [this] { TMainForm::SetTextOf(form_->MakeCmd, ""); },
       1,
       {"コマンドが指定されていません"},
       true},
      {"empty any command",
       [this] { TMainForm::SetTextOf(form_->EtcCmd, ""); },
       3,
       {"コマンドが指定されていません"},
       true},
      {"format error",
       [this] { TMainForm::SetTextOf(form_->MakeCmd, "make %d %s"); },
       1,
       {mrv::ErrorReportText(mrv::FormatInvalidMessage("make %d %s"))},
       true},
      {"second %s",
       [this] { TMainForm::SetTextOf(form_->BuildCmd, "make %s %s"); },
       2,
       {mrv::ErrorReportText(mrv::FormatNoArgumentMessage("make %s %s"))},
       true},
      {"cancelled",
       [this] { dialogs_.AnswerBox(mrv::MsgResult::Cancel); },
       1,
       {mrv::QuoteText(Recorder() + " make -f app.mak") + "\r\rメイクコマンドを実行します。"},
       true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    MakeForm();
    TMainForm::SetTextOf(form_->EtcCmd, "untouched");
    form_->SetStatusText(0, "before");
    dialogs_.Clear();
    r.prepare();
    // The boundary a handler runs in: a format error is reported there.
    mrv::RunHandler([&] { form_->RunCommand(r.kind); });
    EXPECT_EQ(dialogs_.Texts(), r.texts);
    EXPECT_TRUE(Recordings().empty());
    EXPECT_EQ(form_->StatusText(0), "before");
    EXPECT_EQ(form_->EnvTotalSize->text().toStdString() != "合計サイズ：", r.composed);
    if (std::string(r.what) == "empty make command") {
      EXPECT_EQ(EtcText(), "");
    }
    if (std::string(r.what) == "format error") {
      EXPECT_EQ(EtcText(), "untouched");
    }
  }
}

TEST_F(RunCommandTest, LogHoldsBannerEchoOutputAndExitLine) {
  process_env_.push_back("MRV_RECORD_STDOUT=line one\\nline two\\n");
  process_env_.push_back("MRV_RECORD_EXIT=3");
  Settings().ExecFinBeep = true;
  form_->RunCommand(1);
  const std::string log = Log();
  const std::string home = fs::canonical(home_).string();  // the driver's current folder
  EXPECT_EQ(log.rfind("Runhost Driver  Version 1.00\r\n", 0), 0u) << log;
  // The echo line, in log lines of at most 80 bytes.
  const std::string echo = home + ">" + Recorder() + " make -f app.mak";
  std::string echo_lines;
  for (size_t i = 0; i < echo.size(); i += 80) echo_lines += echo.substr(i, 80) + "\r\n";
  // A last piece of exactly 80 bytes is flushed before its line end, which then ends an empty
  // line (the length depends on where the build and the temporary folder are).
  if (echo.size() % 80 == 0) echo_lines += "\r\n";
  EXPECT_NE(log.find("\r\n\r\n" + echo_lines + "line one"), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nline one\r\nline two\r\n\r\n(ExitCode = 3)\r\n"), std::string::npos)
      << log;
  EXPECT_EQ(log.substr(log.size() - 18), "\r\n(ExitCode = 3)\r\n");
  EXPECT_EQ(form_->StatusText(0), "3");
  EXPECT_EQ(desktop_.beeps, 1);

  process_env_.back() = "MRV_RECORD_EXIT=0";
  form_->RunCommand(1);
  EXPECT_EQ(desktop_.beeps, 2);
  Settings().ExecFinBeep = false;
  form_->RunCommand(1);
  process_env_.back() = "MRV_RECORD_EXIT=1";
  form_->RunCommand(1);
  EXPECT_EQ(desktop_.beeps, 2);
}

TEST_F(RunCommandTest, AFailedCommandOpensTheViewerOnTheWholeLog) {
  Settings().ViewerAuto = true;
  Settings().WorkTmpKeep = true;
  Settings().ViewerProg = mrv::test::RecorderPath().string();
  Settings().ViewerOpt = "%s";
  const fs::path viewer_record = fs::path(home_) / "recorder.log";  // the viewer's own record
  for (const char* code : {"0", "3"}) {
    SCOPED_TRACE(code);
    process_env_.push_back(std::string("MRV_RECORD_EXIT=") + code);
    form_->RunCommand(1);
    process_env_.pop_back();
  }
  auto viewer_runs = ReadRecordings(viewer_record);
  ASSERT_EQ(viewer_runs.size(), 1u);  // only after the failed run
  ASSERT_EQ(viewer_runs[0].args.size(), 1u);
  const std::string exported = mrv::test::ReadFile(viewer_runs[0].args[0]);
  EXPECT_EQ(exported, Log());
  EXPECT_EQ(exported.substr(exported.size() - 18), "\r\n(ExitCode = 3)\r\n");
  EXPECT_TRUE(form_->ViewerBtn->isEnabled());
}

TEST_F(RunCommandTest, ShownDriverRunsInATerminalBearingTheCaption) {
  // A stand-in terminal emulator: records its arguments, then runs what follows "-e".
  const std::string term = dir_ / "fake-terminal";
  const std::string term_log = dir_ / "terminal.log";
  mrv::test::WriteFile(term, "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + term_log +
                                 "'\nwhile [ \"$1\" != -e ]; do shift; done\nshift\nexec \"$@\"\n");
  fs::permissions(term, fs::perms::owner_all);
  const char* old = std::getenv("TERMINAL");
  const std::string saved = old ? old : "";
  setenv("TERMINAL", term.c_str(), 1);
  Settings().ExecWindowDisp = true;
  form_->SetCaption("app - MorvaneW");
  process_env_.push_back("MRV_RECORD_STDOUT=shown\\n");
  form_->RunCommand(1);
  if (old)
    setenv("TERMINAL", saved.c_str(), 1);
  else
    unsetenv("TERMINAL");
  const std::string args = mrv::test::ReadFile(term_log);
  EXPECT_EQ(args.rfind("-T\napp - MorvaneW\n-e\n", 0), 0u) << args;
  EXPECT_EQ(Recordings().size(), 1u);
  EXPECT_NE(Log().find("\r\nshown\r\n\r\n(ExitCode = 0)\r\n"), std::string::npos) << Log();
}

TEST_F(RunCommandTest, HugeAndLoopingEnvironmentLinesEndInTheSizeRule) {
  std::string file = "[app]\r\nBIG=" + std::string(1 << 20, 'b') + "\r\nL=%L%%L%\r\n";
  for (int i = 0; i < 30; ++i) file += "L=%L%%L%%L%\r\n";
  file += "P=%%%%%L%%%%B%IG%%\r\n";
  for (int i = 0; i < 5000; ++i)
    file += "[s" + std::to_string(i) + "]\r\nA=%A%" + std::to_string(i) + "\r\n";
  form_->EnvDefinitionFile = mrv::IniFile::Parse(file);
  form_->RunCommand(1);
  EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{"環境変数領域が足りません"});
  EXPECT_TRUE(Recordings().empty());
  EXPECT_EQ(form_->Environment->count(), static_cast<int>(form_->ComposedEntries().size()));
  // The megabyte entry alone is past what a program can be given: the list shows its head.
  EXPECT_EQ(form_->ExpandEnvRefs("%BIG%"), std::string(mrv::kEnvEntryLimit - 4, 'b'));
  EXPECT_TRUE(form_->Environment->findItems("BIG=", Qt::MatchStartsWith)[0]->text().endsWith(
      QStringLiteral("b…")));
}

// A line of hundreds of megabytes is refused without the window taking gigabytes or freezing
// (figures: bench/hostile_env_bench): the page shows its head and its full size.
TEST_F(RunCommandTest, HostileLineIsShownByItsHead) {
  std::string file = "[COMMON]\r\nHUGE=" + std::string(50 << 20, 'h') + "\r\n[app]\r\nX=1\r\n";
  form_->EnvDefinitionFile = mrv::IniFile::Parse(file);
  file.clear();
  form_->RunCommand(1);
  EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{"環境変数領域が足りません"});
  EXPECT_TRUE(Recordings().empty());
  const auto huge = form_->Environment->findItems("HUGE=", Qt::MatchStartsWith);
  ASSERT_EQ(huge.size(), 1);
  EXPECT_LE(huge[0]->text().size(), static_cast<qsizetype>(mrv::kEnvEntryLimit + 1));
  size_t size = 1;
  for (const auto& e : form_->ComposedEntries())
    size += (e.rfind("HUGE=", 0) == 0 ? 5 + (50 << 20) : e.size()) + 1;
  EXPECT_EQ(form_->EnvTotalSize->text().toStdString(), "合計サイズ： " + std::to_string(size));
}

TEST_F(RunCommandTest, MissingHomeFolderCompletesAsExitCodeZero) {
  TMainForm::SetTextOf(form_->WorkFolder, dir_ / "missing");
  Settings().ExecFinBeep = true;
  form_->RunCommand(1);
  ASSERT_FALSE(dialogs_.Texts().empty());
  EXPECT_EQ(dialogs_.Texts().back().rfind("作業フォルダが不正です-->", 0), 0u);
  EXPECT_EQ(form_->StatusText(0), "0");
  EXPECT_EQ(desktop_.beeps, 1);
}

TEST_F(RunCommandTest, EveryByteOfALargeOutputReachesTheLog) {
  TMainForm::SetTextOf(form_->EtcCmd, "seq 1 200000");
  form_->RunCommand(3);
  const std::string log = Log();
  const size_t first = log.find("\r\n1\r\n2\r\n");
  ASSERT_NE(first, std::string::npos);
  std::string expected;
  for (int i = 1; i <= 200000; ++i) expected += std::to_string(i) + "\r\n";
  EXPECT_EQ(log.substr(first + 2, expected.size()), expected);
  EXPECT_EQ(form_->StatusText(0), "0");
}

TEST_F(RunCommandTest, AnyCommandHistory) {
  struct Row {
    const char* typed;
    std::vector<std::string> history;
  } rows[] = {
      {"post.bat", {"post.bat", "backup.bat"}},      // already first: unchanged
      {"BACKUP.BAT", {"BACKUP.BAT", "post.bat"}},    // a later item moves up, new case
      {"true", {"true", "BACKUP.BAT", "post.bat"}},  // a new text goes first
      {"POST.BAT", {"POST.BAT", "true", "BACKUP.BAT"}},
  };
  EXPECT_EQ(History(), (std::vector<std::string>{"post.bat", "backup.bat"}));
  for (const auto& r : rows) {
    SCOPED_TRACE(r.typed);
    TMainForm::SetTextOf(form_->EtcCmd, r.typed);
    form_->RunCommand(3);
    EXPECT_EQ(History(), r.history);
    EXPECT_EQ(form_->EtcCmd->currentIndex(), 0);
    // The driver cannot start a missing program: its -1 arrives as 255 here.
    EXPECT_EQ(form_->StatusText(0), std::string(r.typed) == "true" ? "0" : "255");
  }
  // A make run puts its command into the box's text, not into the history.
  form_->RunCommand(1);
  EXPECT_EQ(History().size(), 3u);
}

TEST_F(RunCommandTest, EnterInTheAnyCommandBoxOnlyMovesTheFocus) {
  form_->show();
  QApplication::setActiveWindow(form_.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(form_.get()));
  form_->PageControl1->setCurrentWidget(form_->TabSheet2);
  TMainForm::SetTextOf(form_->EtcCmd, Recorder() + " any");
  form_->EtcCmd->setFocus();
  QTest::keyClick(form_->EtcCmd->lineEdit(), Qt::Key_Return);
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_TRUE(Recordings().empty());
  EXPECT_EQ(QApplication::focusWidget(), form_->EtcExecBtn);
  QTest::keyClick(form_->EtcExecBtn, Qt::Key_Return);  // the second Enter presses the button
  EXPECT_EQ(Recordings().size(), 1u);
}

TEST_F(RunCommandTest, PasteAddsTheClipboardAsALine) {
  form_->ExecLog->SetLogText("old\r\n");
  QGuiApplication::clipboard()->setText(QStringLiteral("src/a.c:3: error"));
  form_->SpeedButton1Click();
  EXPECT_EQ(Log(), "old\r\nsrc/a.c:3: error\r\n");
}

// The initial text has no line end; a diagnostic pasted before the first run must not join it.
TEST_F(RunCommandTest, PasteIntoAFreshLogStartsALineOfItsOwn) {
  const std::string initial = Log();
  ASSERT_FALSE(initial.empty());
  QGuiApplication::clipboard()->setText(QStringLiteral("foo.c(10): error"));
  form_->SpeedButton1Click();
  EXPECT_EQ(Log(), initial + "\r\nfoo.c(10): error\r\n");
  EXPECT_EQ(form_->ExecLog->buffer().Line(1), "foo.c(10): error");
}

// A build that colours its output: the log and the viewer's file hold the plain text, the
// colours are kept beside it, and a long coloured line cut by the assembly is one output line.
TEST_F(RunCommandTest, AColouredRunLeavesNoEscapeBytesInTheLogOrTheViewersFile) {
  const std::string long_name = "src/" + std::string(90, 'd') + "/unit.c";
  mrv::test::WriteFile(fs::path(home_) / "colours.sh",
                       "printf '\\033]0;make\\007\\033[01m\\033[Kmain.c:3:7:\\033[m\\033[K "
                       "\\033[01;31m\\033[Kerror: \\033[m\\033[Kno\\n'\n"
                       "printf '\\033[38;5;208m" +
                           long_name +
                           ":105:26:\\033[0m warning: long\\n'\n"
                           "exit 2\n");
  Settings().ViewerAuto = true;
  Settings().WorkTmpKeep = true;
  Settings().ViewerProg = mrv::test::RecorderPath().string();
  Settings().ViewerOpt = "%s";
  TMainForm::SetTextOf(form_->EtcCmd, "sh colours.sh");
  form_->RunCommand(3);
  const std::string log = Log();
  EXPECT_EQ(log.find('\x1b'), std::string::npos) << log;
  EXPECT_NE(log.find("\r\nmain.c:3:7: error: no\r\n"), std::string::npos) << log;
  const mrv::ExecLogBuffer& b = form_->ExecLog->buffer();
  size_t line = 0;
  while (line < b.LineCount() && b.Line(line) != "main.c:3:7: error: no") ++line;
  ASSERT_LT(line, b.LineCount());
  const size_t start = b.LineStart(line);
  const std::vector<mrv::StyleRun> runs = b.StylesIn(start, start + b.Line(line).size());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(b.Bytes(runs[0].begin, runs[0].end), "main.c:3:7:");
  EXPECT_TRUE(runs[0].style.bold);
  EXPECT_EQ(b.Bytes(runs[1].begin, runs[1].end), "error: ");
  EXPECT_EQ(runs[1].style.fg, mrv::kPaletteColor | 1);
  // The long line: 80 bytes, then the rest; both pieces name the whole output line.
  const std::string whole = long_name + ":105:26: warning: long";
  EXPECT_EQ(b.Line(line + 1), whole.substr(0, 80));
  EXPECT_EQ(b.Line(line + 2), whole.substr(80));
  EXPECT_EQ(b.OutputLineSpan(line + 2), std::make_pair(line + 1, line + 2));
  EXPECT_EQ(b.OutputLineSpan(line), std::make_pair(line, line));

  const auto viewer_runs = ReadRecordings(fs::path(home_) / "recorder.log");
  ASSERT_EQ(viewer_runs.size(), 1u);
  ASSERT_EQ(viewer_runs[0].args.size(), 1u);
  EXPECT_EQ(mrv::test::ReadFile(viewer_runs[0].args[0]), log);
}

// A diagnostic longer than a log line, through the real driver and assembly: a jump from either
// piece hands the tag-jump tool the whole output line.
TEST_F(RunCommandTest, ATagJumpFromAnyPieceOfACutLineTakesTheWholeLine) {
  fs::create_directories(dir_.path() / "tools");
  fs::create_symlink(mrv::test::RecorderPath(), dir_.path() / "tools/lineleap");
  const std::string name = "src/" + std::string(75, 'n') + "/sample1_unittest.cc";
  fs::create_directories(fs::path(home_) / fs::path(name).parent_path());
  mrv::test::WriteFile(fs::path(home_) / name, "x\n");
  const std::string diagnostic = name + ":105:26: error: expected ';'";
  mrv::test::WriteFile(fs::path(home_) / "long.sh",
                       "printf '\\033[01m%s\\033[m\\n' \"" + diagnostic + "\"\n");
  TMainForm::SetTextOf(form_->EtcCmd, "sh long.sh");
  form_->RunCommand(3);
  const mrv::ExecLogBuffer& b = form_->ExecLog->buffer();
  size_t first = 0;
  while (first < b.LineCount() && b.Line(first) != diagnostic.substr(0, 80)) ++first;
  ASSERT_LT(first + 1, b.LineCount()) << Log();
  ASSERT_EQ(b.Line(first + 1), diagnostic.substr(80));
  for (size_t piece : {first, first + 1}) {
    SCOPED_TRACE(piece);
    form_->ExecLog->SetCaretOffset(b.LineStart(piece) + 1);
    form_->ExecLogDblClick();
  }
  // The tool runs on by itself, with the window's environment: its record is in the home folder.
  std::vector<mrv::test::Recording> recs;
  for (int i = 0; i < 100 && recs.size() < 2; ++i) {
    QTest::qWait(30);
    recs = ReadRecordings(fs::path(home_) / "recorder.log");
  }
  ASSERT_EQ(recs.size(), 2u);
  for (const auto& rec : recs) {
    ASSERT_FALSE(rec.args.empty());
    EXPECT_EQ(rec.args[0], diagnostic);
  }
}

TEST_F(RunCommandTest, ARunNestedInAnotherClearsTheLogAndBothComplete) {
  TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"sleep 1; echo outer done\"");
  bool inner_ran = false;
  QTimer::singleShot(300, form_.get(), [&] {
    EXPECT_EQ(form_->StatusText(0), "実行中");
    EXPECT_EQ(form_->PageControl1->currentWidget(), form_->TabSheet2);
    EXPECT_NE(Log().find("sleep 1; echo outer done"), std::string::npos);  // the outer echo
    TMainForm::SetTextOf(form_->EtcCmd, Recorder() + " inner");
    process_env_.push_back("MRV_RECORD_STDOUT=inner output\\n");
    form_->RunCommand(3);
    inner_ran = true;
    EXPECT_EQ(form_->StatusText(0), "0");
  });
  process_env_.push_back("MRV_RECORD_EXIT=0");
  form_->RunCommand(3);
  ASSERT_TRUE(inner_ran);
  const std::string log = Log();
  // The inner run cleared the log: the outer banner is gone, the inner run is whole, and the
  // rest of the outer run follows it.
  EXPECT_EQ(log.rfind("Runhost Driver  Version 1.00\r\n", 0), 0u);
  const size_t inner = log.find("inner output\r\n\r\n(ExitCode = 0)\r\n");
  const size_t outer = log.find("outer done\r\n\r\n(ExitCode = 0)\r\n");
  ASSERT_NE(inner, std::string::npos) << log;
  ASSERT_NE(outer, std::string::npos) << log;
  EXPECT_LT(inner, outer);
  EXPECT_EQ(Recordings().size(), 1u);
}

TEST_F(RunCommandTest, StopEndsTheWholeBuildAndTheLogSaysHow) {
  // A make of four sleeping jobs in parallel, and a command that ignores SIGTERM: each recipe
  // shell and the command print their ids; Stop ends every process of the run's group.
  mrv::test::WriteFile(fs::path(home_) / "sleep.mak",
                       "all: a b c d\n"
                       "a b c d:\n\t@echo job $@ pid=$$$$; sleep 30\n");
  // make ends by the signal (143) or, when it sees its jobs end first, with its own 2.
  struct Row {
    const char* command;
    size_t pids;
    std::set<std::string> statuses;
    double min_seconds;
  } rows[] = {
      {"make -j4 -f sleep.mak", 4, {"143", "2"}, 0},
      {"sh -c \"trap '' TERM; echo pid=$$; sleep 30\"", 1, {"137"}, 2.9},
  };
  // Outside the run: an editor the workbench started (as a tag jump does) and a program of
  // another session's build.
  const std::string editor_pid = dir_ / "editor.pid";
  uint32_t ignored = 0;
  mrv::LaunchProcess("sh -c \"echo $$ > " + editor_pid + "; exec sleep 60\"", home_, std::nullopt,
                     ignored, false, std::nullopt);
  const pid_t other_pid = fork();
  if (other_pid == 0) {
    execl("/bin/sleep", "sleep", "60", static_cast<char*>(nullptr));
    _exit(127);
  }
  ASSERT_GT(other_pid, 0);
  // The item: last in the run menu, Ctrl+Break (the Pause key with Ctrl).
  ASSERT_EQ(form_->RunMenu->actions().back(), form_->StopCmdMenu);
  EXPECT_EQ(form_->StopCmdMenu->text(), QStringLiteral("コマンド中止(&S)"));
  EXPECT_EQ(form_->StopCmdMenu->objectName(), QStringLiteral("StopCmdMenu"));
  EXPECT_EQ(form_->StopCmdMenu->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Pause));
  Settings().ExecFinBeep = true;
  for (const auto& r : rows) {
    SCOPED_TRACE(r.command);
    desktop_.beeps = 0;
    EXPECT_FALSE(form_->StopCmdMenu->isEnabled());
    TMainForm::SetTextOf(form_->EtcCmd, r.command);
    std::set<long> group;
    long group_id = -1;
    std::chrono::steady_clock::time_point stopped;
    bool enabled_while_running = false;
    WhenLogHasPids(form_.get(), r.pids, [&] {
      std::vector<long> pids = PidsIn(Log());
      group_id = GroupOf(pids[0]);
      group = GroupMembers(group_id);
      enabled_while_running = form_->StopCmdMenu->isEnabled();
      stopped = std::chrono::steady_clock::now();
      form_->StopCmdMenu->trigger();
    });
    form_->RunCommand(3);
    const double took =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_TRUE(enabled_while_running);
    EXPECT_FALSE(form_->StopCmdMenu->isEnabled());
    EXPECT_GE(group.size(), r.pids + 1) << "the run's processes were not all seen";
    // A killed process is gone once the kernel has run its end, which can lag a moment on a
    // loaded machine.
    std::set<long> left = GroupMembers(group_id);
    for (int i = 0; i < 100 && !left.empty(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      left = GroupMembers(group_id);
    }
    EXPECT_EQ(left, std::set<long>{});
    EXPECT_GE(took, r.min_seconds);
    EXPECT_LT(took, r.min_seconds + 2.0);
    const std::string log = Log();
    EXPECT_EQ(PidsIn(log).size(), r.pids) << log;  // what came before the stop stays
    const std::string status = form_->StatusText(0);
    EXPECT_TRUE(r.statuses.count(status)) << status;
    const std::string exit_line = "\r\n(ExitCode = " + status + ")\r\n";
    EXPECT_EQ(log.substr(log.size() - exit_line.size()), exit_line);
    EXPECT_EQ(desktop_.beeps, 1);
  }
  form_->StopCmdMenuClick();  // nothing runs: nothing happens
  const long editor = std::atol(mrv::test::ReadFile(editor_pid).c_str());
  EXPECT_GT(GroupOf(editor), 0);
  EXPECT_GT(GroupOf(other_pid), 0);
  kill(static_cast<pid_t>(editor), SIGKILL);
  kill(other_pid, SIGKILL);
  waitpid(other_pid, nullptr, 0);
}

// A stop typed ahead reaches the wait's first turn, a moment after the driver has started and
// before it can take the stop: the stop waits for the driver, whose log still ends as usual.
TEST_F(RunCommandTest, AStopAtTheFirstInstantStillEndsWithTheExitLine) {
  TMainForm::SetTextOf(form_->EtcCmd, "sleep 30");
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    QTimer::singleShot(0, form_.get(), [&] { form_->StopCmdMenu->trigger(); });
    const auto started = std::chrono::steady_clock::now();
    form_->RunCommand(3);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
    EXPECT_EQ(form_->StatusText(0), "143");
    const std::string log = Log();
    const std::string exit_line = "\r\n(ExitCode = 143)\r\n";
    ASSERT_GE(log.size(), exit_line.size()) << log;
    EXPECT_EQ(log.substr(log.size() - exit_line.size()), exit_line);
    EXPECT_NE(log.find(">sleep 30"), std::string::npos) << log;
  }
}

TEST_F(RunCommandTest, StopDuringANestedRunEndsTheInnerRunThenTheOuter) {
  TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"echo outer pid=$$; sleep 30\"");
  std::string inner_status;
  bool enabled_after_inner = false;
  long outer_pid = -1, inner_pid = -1;
  WhenLogHasPids(form_.get(), 1, [&] {
    outer_pid = PidsIn(Log())[0];
    TMainForm::SetTextOf(form_->EtcCmd, "sh -c \"echo inner pid=$$; sleep 30\"");
    WhenLogHasPids(form_.get(), 1, [&] {
      inner_pid = PidsIn(Log())[0];
      form_->StopCmdMenuClick();
    });
    form_->RunCommand(3);
    inner_status = form_->StatusText(0);
    enabled_after_inner = form_->StopCmdMenu->isEnabled();
    EXPECT_GT(GroupOf(outer_pid), 0);  // the outer run goes on
    form_->StopCmdMenuClick();
  });
  form_->RunCommand(3);
  EXPECT_EQ(inner_status, "143");
  EXPECT_TRUE(enabled_after_inner);
  EXPECT_NE(inner_pid, outer_pid);
  EXPECT_EQ(GroupOf(inner_pid), -1);
  EXPECT_EQ(GroupOf(outer_pid), -1);
  EXPECT_EQ(form_->StatusText(0), "143");
  EXPECT_FALSE(form_->StopCmdMenu->isEnabled());
  const std::string log = Log();
  const size_t inner_end = log.find("(ExitCode = 143)");
  ASSERT_NE(inner_end, std::string::npos) << log;
  EXPECT_NE(log.find("(ExitCode = 143)", inner_end + 1), std::string::npos) << log;
}

}  // namespace
