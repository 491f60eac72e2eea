#pragma once
// The workbench's own command line: catalogue relocation and the make file to open.

#include <string>
#include <vector>

#include "core/codepage.h"
#include "core/path_rules.h"

namespace mrv {

/// What the command line asks for.
struct CommandArgs {
  /// The folder of every "/P=" or "-P=" argument, in order (see LocateCatalogue).
  std::vector<std::string> relocation_folders;
  /// 1-based position of the make-file argument to open (the last one wins); 0 = none.
  int PendingArgIndex = 0;
  /// That argument exactly as typed.
  std::string pending_arg;
};

/// Scans args (argv[1] onwards). Arguments of fewer than 2 characters are ignored;
/// "/P=" or "-P=" (P in either case) gives a relocation folder: the rest of the argument,
/// upper-cased in Windows style, as typed in Posix style; any other argument beginning with
/// "-" is ignored, and so is one beginning with "/" in Windows style (in Posix style it is an
/// absolute path); anything else is a make file.
CommandArgs ScanCommandLine(const std::vector<std::string>& args,
                            PathStyle style = PathStyle::Posix,
                            const CodePage& cp = CodePage::Current());

}  // namespace mrv
