/*
 * Sorts command-line arguments into catalogue relocation folders and the one make file to open,
 * reading them by the characters of the given code page.
 */
#include "core/command_args.h"

#include "core/text_case.h"

namespace mrv {

namespace {

size_t CharCount(const std::string& s, const CodePage& cp) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); i += cp.CharLength(s, i)) ++n;
  return n;
}

}  // namespace

CommandArgs ScanCommandLine(const std::vector<std::string>& args, PathStyle style,
                            const CodePage& cp) {
  CommandArgs out;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Counts characters, not bytes: CP932 0x95 0x5C is skipped just like "x".
    if (CharCount(arg, cp) < 2) continue;
    std::string upper = UpperAscii(arg, cp);
    // Tested before the option check below, so "/P=" also works in Posix style, where other "/"
    // arguments are paths.
    if (upper.rfind("/P=", 0) == 0 || upper.rfind("-P=", 0) == 0) {
      // Linux file names are case-sensitive: only the option letter is case-blind there.
      out.relocation_folders.push_back((style == PathStyle::Windows ? upper : arg).substr(3));
      continue;
    }
    if (arg[0] == '-' || (arg[0] == '/' && style == PathStyle::Windows)) continue;
    out.PendingArgIndex = static_cast<int>(i + 1);
    out.pending_arg = arg;
  }
  return out;
}

}  // namespace mrv
