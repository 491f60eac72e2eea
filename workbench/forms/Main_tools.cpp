// The external tool launchers of the main window: the console, the file manager, the three
// tools and the editor on the make file, each started in the home folder without waiting.
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/environment.h"
#include "core/launch_commands.h"
#include "core/tag_jump.h"
#include "forms/EnvSetup.h"
#include "forms/Main.h"
#include "forms/handler_guard.h"
#include "forms/launch_report.h"
#include "platform/dialog_service.h"
#include "platform/process_launch.h"
#include "widgets/qt_text.h"

using mrv::CpText;

namespace {

// The value of name in the workbench's own environment; empty when it is not set.
std::string OwnVariable(const std::vector<std::string>& environment, const std::string& name) {
  const std::string prefix = name + "=";
  for (const std::string& entry : environment) {
    if (entry.compare(0, prefix.size(), prefix) == 0) return entry.substr(prefix.size());
  }
  return {};
}

// The launcher's name in the messages of a program that does not start (the tool's caption
// often names the program already: "minicom起動").
std::string ToolName(int n) {
  return CpText(n == 1 ? "ツール１" : n == 2 ? "ツール２" : "ツール３");
}

// Starts a tool of slot n in home: a console program inside a terminal emulator, as a console
// window of its own would show it (and kept open when it failed or ended at once, so that what
// it printed can be read); a graphical one opens its own windows, and its end at once with an
// error is told.
void StartTool(TMainForm& form, int n, const std::string& home, const std::string& command) {
  const std::string name = ToolName(n);
  if (!mrv::ProgramCanStart(name, command, home)) return;
  uint32_t exit_code = 0;
  const bool terminal = mrv::RunsInTerminal(command, home, std::getenv("PATH"));
  mrv::LaunchProcess(command, home, std::nullopt, exit_code, false, form.Caption(), -1, terminal,
                     nullptr,
                     terminal ? std::function<void(int)>() : mrv::TellEarlyEnd(name, command),
                     terminal);
}

}  // namespace

void TMainForm::ConnectToolHandlers() {
  using mrv::ConnectHandler;
  ConnectHandler(ConsoleBtn, &QToolButton::clicked, this, [this] { ConsoleExecClick(); });
  ConnectHandler(CommandExec, &QAction::triggered, this, [this] { ConsoleExecClick(); });
  ConnectHandler(this, &TMainForm::ConsoleExecRequested, this, [this] { ConsoleExecClick(); });
  ConnectHandler(FilerBtn, &QToolButton::clicked, this, [this] { FilerExecClick(); });
  ConnectHandler(FilerExec, &QAction::triggered, this, [this] { FilerExecClick(); });
  for (QAction* a : {ToolExec1, ToolExec2, ToolExec3})
    ConnectHandler(a, &QAction::triggered, this, [this, a] { ToolExec1Click(a); });
  ConnectHandler(ToolBtn, &QToolButton::clicked, this, [this] { ToolBtnClick(); });
  ConnectHandler(MakeEditBtn, &QPushButton::clicked, this, [this] { MakeEditBtnClick(); });
}

void TMainForm::ConsoleExecClick() {
  ComposeEnvironment(TextOf(EnvSelect));
  if (!EnvironmentFits()) {
    mrv::DialogService::Current().ShowMessage(CpText(mrv::kEnvTooLargeMessage));
    return;
  }
  const std::string block = MakeEnvironmentBlock();
  const std::string home = GetHomeFolder();

  std::string command;
  if (Settings().NyacusUseCheck) {
    const std::string tools = ExpandEnvRefs("%MRVTOOLS%");
    if (mrv::FileExists(mrv::ToolsFile(tools, "nyacus"))) command = mrv::NyacusCommand(tools);
  }
  if (command.empty()) {
    const std::vector<std::string> own = ProcessEnvironmentSource();
    command = mrv::ShellCommand(OwnVariable(own, "COMSPEC"), OwnVariable(own, "SHELL"));
  }
  if (!mrv::ProgramCanStart(CpText("コンソール"), command, home)) return;
  uint32_t exit_code = 0;
  // A console has no window of its own here: it runs inside a terminal emulator titled with
  // the window's caption.
  mrv::LaunchProcess(command, home, block, exit_code, false, Caption(), -1, true);
}

void TMainForm::FilerExecClick() {
  const std::string home = GetHomeFolder();
  const mrv::AppSettings& s = Settings();
  const std::string command = mrv::FolderToolCommand(s.FilerProg, s.FilerOpt, home);
  const std::string name = CpText("ファイラ");
  if (!mrv::ProgramCanStart(name, command, home)) return;
  uint32_t exit_code = 0;
  mrv::LaunchProcess(command, home, std::nullopt, exit_code, false, Caption(), -1, false, nullptr,
                     mrv::TellEarlyEnd(name, command));
}

void TMainForm::ToolExec1Click(QObject* sender) {
  const std::string home = GetHomeFolder();
  const int n = sender ? sender->property("Tag").toInt() : 0;
  if (n < 1 || n > 3) {
    mrv::DialogService::Current().ShowMessage(CpText("不正なツール起動が指定されました"));
    return;
  }
  const mrv::AppSettings& s = Settings();
  const std::string& prog = n == 1 ? s.Tool1Prog : n == 2 ? s.Tool2Prog : s.Tool3Prog;
  const std::string& opt = n == 1 ? s.Tool1Opt : n == 2 ? s.Tool2Opt : s.Tool3Opt;
  const std::string command = mrv::FolderToolCommand(prog, opt, home);
  StartTool(*this, n, home, command);
}

void TMainForm::ToolBtnClick() {
  const std::string home = GetHomeFolder();
  const mrv::AppSettings& s = Settings();
  const std::string command = mrv::FolderToolCommand(s.Tool1Prog, s.Tool1Opt, home);
  StartTool(*this, 1, home, command);
}

void TMainForm::MakeEditBtnClick() {
  const std::string home = GetHomeFolder();
  const std::string path = home + TextOf(MakeFile);
  if (!mrv::FileExists(path)) return;
  const mrv::AppSettings& s = Settings();
  const std::string command = mrv::EditorCommand(s.EditorProg, s.EditorOpt, 0, path);
  const std::string name = CpText("エディタ");
  if (!mrv::ProgramCanStart(name, command, home)) return;
  uint32_t exit_code = 0;
  mrv::LaunchProcess(command, home, std::nullopt, exit_code, false, Caption(), -1, false, nullptr,
                     mrv::TellEarlyEnd(name, command));
}
