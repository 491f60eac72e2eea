#pragma once
// Values of desktop entries (the files in applications/ that name a program, its icon and the
// types it opens): the string escapes and the quoting of an Exec command line.

#include <optional>
#include <string>
#include <string_view>

namespace mrv {

/// A text as a desktop-entry string value: "\" written "\\" (the other escapes stand for
/// control characters, which the callers refuse before).
std::string EscapeDesktopString(std::string_view text);
/// A desktop-entry string value read back: "\s", "\n", "\t", "\r" and "\\" become the
/// character; any other backslash stays as it is.
std::string UnescapeDesktopString(std::string_view value);

/// The Exec command line (before string escaping) that runs program with one file: the path in
/// double quotes with """, "`", "$" and "\" escaped by a backslash, then " %f". Nothing for a
/// path that no Exec line can hold: empty, not UTF-8, with a control character (a line break
/// among them) or with "%" (see the .cpp).
std::optional<std::string> DesktopExecCommand(std::string_view program);

}  // namespace mrv
