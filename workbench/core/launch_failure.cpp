/*
 * Builds the message for a program that failed to start or ended at once, and checks beforehand
 * whether a program can be started. CheckProgramStarts looks the program up and, on failure, hands
 * the errno to StartFailureText, which takes its last part from StartFailureReason. EarlyEndText
 * works from an exit code instead. The Japanese literals are UTF-8 and pass through Cp as they are
 * joined, to match the code-page bytes of the caller's text.
 */
#include "core/launch_failure.h"

#include <cerrno>
#include <cstring>

#include "core/codepage.h"
#include "core/spawn.h"

namespace mrv {

namespace {

std::string Cp(std::string_view utf8) { return CodePage::Current().FromUtf8(utf8); }

// The system's text, its trailing blanks, line breaks and periods removed.
std::string SystemText(int error) {
  std::string text = std::strerror(error);
  while (!text.empty() && std::strchr(" \t\r\n.", text.back())) text.pop_back();
  return Cp(text);
}

// Returns UTF-8 that the caller still has to convert, or null for an errno with no wording here;
// StartFailureReason then gives the system's text alone.
const char* JapaneseReason(int error) {
  switch (error) {
    case ENOENT:
      return "プログラムが見つかりません";
    case EACCES:
    case EPERM:
      return "プログラムを実行する権限がありません";
    case ENOEXEC:
      return "実行できる形式のファイルではありません";
    case ENOTDIR:
      return "パスの途中にフォルダでないものがあります";
    case ELOOP:
    case ENAMETOOLONG:
      return "パスをたどれません";
    case ETXTBSY:
      return "プログラムのファイルが書き込み中です";
    case E2BIG:
      return "引数と環境変数が長すぎます";
    case ENOMEM:
    case EAGAIN:
      return "プロセスを作成できません";
    case ENXIO:
      return "端末エミュレータがウィンドウを開けませんでした";
    default:
      return nullptr;
  }
}

// What xdg-open's exit codes mean.
const char* XdgOpenMeaning(int code) {
  switch (code) {
    case 1:
      return "xdg-open: 指定が誤っています";
    case 2:
      return "xdg-open: 開く対象が見つかりません";
    case 3:
      return "xdg-open: "
             "開くためのプログラムがありません（既定のファイラやアプリケーションが設定されていませ"
             "ん）";
    case 4:
      return "xdg-open: 開く処理に失敗しました";
    default:
      return nullptr;
  }
}

// "/usr/bin/xdg-open" gives "xdg-open"; a path without a slash comes back whole. The result points
// into path and must not outlive it.
std::string_view BaseName(std::string_view path) {
  size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string StartFailureReason(int error) {
  const char* reason = JapaneseReason(error);
  std::string system = SystemText(error);
  if (!reason) return system;
  return Cp(reason) + " (" + system + ")";
}

std::string StartFailureText(std::string_view what, std::string_view program, int error,
                             bool program_first_word_found) {
  std::string text = std::string(what) + Cp("「") + std::string(program) +
                     Cp("」を起動できません。") + "\r" + StartFailureReason(error);
  if (program_first_word_found)
    text +=
        "\r" + Cp("プログラムの欄にはプログラムだけを書き、引数はオプションの欄に書いてください");
  return text;
}

std::string EarlyEndText(std::string_view what, std::string_view program, int code) {
  std::string text = std::string(what) + Cp("「") + std::string(program) +
                     Cp("」は起動してすぐに終了コード ") + std::to_string(code) +
                     Cp(" で終わりました。");
  // Compared by base name so that a full path to xdg-open counts too. A code without a known
  // meaning, such as 5, adds no line.
  if (BaseName(program) == "xdg-open")
    if (const char* meaning = XdgOpenMeaning(code)) text += "\r" + Cp(meaning);
  return text;
}

std::optional<StartProblem> CheckProgramStarts(std::string_view what, const std::string& program,
                                               const std::string& folder, const char* path_list) {
  if (program.empty()) return std::nullopt;
  const ProgramLookup found = FindProgram(program, folder, path_list);
  if (found.error == 0) return std::nullopt;
  // "xterm -e vi" in the program box: the first word is a program, the rest its arguments.
  bool first_word_found = false;
  // For "sh -e vi" the blank is at 2, so "sh" is looked up alone. A leading blank leaves no first
  // word, and then no hint is given.
  const size_t blank = program.find_first_of(" \t");
  if (blank != std::string::npos && blank > 0)
    first_word_found = FindProgram(program.substr(0, blank), folder, path_list).error == 0;
  return StartProblem{found.error, StartFailureText(what, program, found.error, first_word_found)};
}

}  // namespace mrv
