#pragma once
// The file-name rules of the desktop's MIME database (the globs2 files that update-mime-database
// writes) and the choice of a type for a file name by those rules.

#include <string>
#include <string_view>
#include <vector>

namespace mrv {

/// One line "weight:type:pattern[:flags]" of a globs2 file.
struct GlobRule {
  int weight = 50;
  std::string mime_type;
  std::string pattern;          ///< "__NOGLOBS__" drops the type's rules of less important files
  bool case_sensitive = false;  ///< flag "cs"
  bool operator==(const GlobRule&) const = default;
};

/// The rules of a globs2 text in file order. Comments ("#"), blank lines and lines that are not
/// weight (0-100), type and pattern separated by colons are skipped; CRs that end a line are
/// dropped.
std::vector<GlobRule> ParseGlobs2(std::string_view text);

/// True when name matches the glob pattern ("*", "?", "[...]" with "!" or "^" and ranges; no
/// special meaning for "/" or a leading "."). Without case_sensitive, ASCII letters match in
/// either case.
bool GlobMatches(std::string_view pattern, std::string_view name, bool case_sensitive);

/// The type the desktop gives a file named name (no folder part): files holds the rules of each
/// globs2 file, the most important folder first. A "__NOGLOBS__" rule drops its type's rules of
/// the files after it. A literal pattern that matches wins; otherwise "*.ext" patterns, and only
/// when none of them matches the other globs; of the matches the highest weight wins, then the
/// longest pattern, then the earlier rule. The empty text when nothing matches.
std::string MimeTypeForFileName(const std::vector<std::vector<GlobRule>>& files,
                                std::string_view name);

}  // namespace mrv
