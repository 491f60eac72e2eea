#pragma once
// The command line of the tag-jump tool: lineleap line [editor [template]].

#include <cstdio>
#include <string>

#include "morvane_version.h"

namespace mrv::lineleap {

/// Written, each followed by a line feed, when the tool gets no argument or more than three.
inline constexpr char kVersionLine[] = MORVANE_LINELEAP_VERSION_LINE;
inline constexpr char kUsageText[] = "usage:\n\tlineleap <str> {<edit> <eopt>}\n";

/// Used when neither an argument nor EDITOR / EDITOR_TAGOPT gives a value.
inline constexpr char kDefaultEditor[] = "vi";
inline constexpr char kDefaultTemplate[] = "+%d %s";

/// The editor and the option template: the given argument, else the environment variable when
/// it is set (even to an empty value), else the default.
std::string ChooseSetting(const char* argument, const char* env_name, const char* fallback);

/// The whole tool over its argc/argv: 1 (version line and usage on out) for a wrong number of
/// arguments, 0 when the editor was started, 2 (silently) otherwise.
int RunLineleap(int argc, const char* const* argv, std::FILE* out);

}  // namespace mrv::lineleap
