#pragma once
// The texts that tell the user that a program of the settings did not start or ended at once:
// what was to run, the program as the settings name it, and why, in Japanese.

#include <optional>
#include <string>
#include <string_view>

namespace mrv {

/// Why a start failed, for errno `error`, in Japanese, followed by the system's own text in
/// parentheses ("プログラムが見つかりません (No such file or directory)"). Code-page bytes.
std::string StartFailureReason(int error);

/// The box text for a program that could not be started: "<what>「<program>」を起動できません。",
/// a line break (CR) and the reason. A program name with a blank whose first word is a program
/// (program_first_word_found) gets a hint that its arguments belong in the options. what and
/// the result are code-page bytes, program as the settings hold it.
std::string StartFailureText(std::string_view what, std::string_view program, int error,
                             bool program_first_word_found = false);

/// The box text for a program that ended at once with exit code `code`, before it showed
/// anything: "<what>「<program>」は起動してすぐに終了コード <code> で終わりました。"; for
/// xdg-open the meaning of its code follows on a line of its own.
std::string EarlyEndText(std::string_view what, std::string_view program, int code);

/// Nothing when `program` (a program box of the settings, unquoted) names a program that can
/// be started from folder (FindProgram's rule); else the errno of the failure and the box text
/// (StartFailureText). An empty program is left to the launch, which reports it.
struct StartProblem {
  int error = 0;
  std::string text;
};
std::optional<StartProblem> CheckProgramStarts(std::string_view what, const std::string& program,
                                               const std::string& folder, const char* path_list);

}  // namespace mrv
