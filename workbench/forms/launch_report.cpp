/*
 * Reports failed launches in message boxes at two moments: a check before the start, whose result
 * tells the caller whether to go on, and a callback for a program that ended early. Both name the
 * program by the first word of its command line.
 */
#include "forms/launch_report.h"

#include <cstdlib>
#include <vector>

#include "core/codepage.h"
#include "core/launch_failure.h"
#include "core/quoting.h"
#include "core/tag_jump.h"
#include "forms/handler_guard.h"
#include "platform/dialog_service.h"

namespace mrv {

namespace {

std::string ProgramOf(const std::string& command) {
  const std::vector<std::string> args = SplitCommandLine(command);
  return args.empty() ? std::string() : args[0];
}

}  // namespace

bool ProgramCanStart(std::string_view what, const std::string& command, const std::string& folder) {
  if (!DirectoryExists(folder)) return true;  // the launch says so
  const std::optional<StartProblem> problem =
      CheckProgramStarts(what, ProgramOf(command), folder, std::getenv("PATH"));
  if (!problem) return true;
  DialogService::Current().MessageBox(
      problem->text,
      CodePage::Current().FromUtf8("CreateProcess異常 (") + std::to_string(problem->error) + ")",
      MsgIcon::Error, MsgButtons::Ok);
  return false;
}

std::function<void(int)> TellEarlyEnd(std::string what, const std::string& command) {
  // The program name is worked out now and held by value, so the callback can run after the
  // caller's command string is gone.
  return [what = std::move(what), program = ProgramOf(command)](int code) {
    RunHandler([&] {
      DialogService::Current().MessageBox(EarlyEndText(what, program, code), ApplicationTitle(),
                                          MsgIcon::Error, MsgButtons::Ok);
    });
  };
}

}  // namespace mrv
