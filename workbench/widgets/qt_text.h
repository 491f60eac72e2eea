#pragma once
// The widget boundary: every text of the workbench is code-page bytes; Qt widgets hold Unicode.
// These two conversions are the only place where one becomes the other.

#include <QString>
#include <string>
#include <string_view>

namespace mrv {

/// Code-page bytes to Qt text. A CR (alone or before LF) becomes a line break.
QString ToQt(std::string_view bytes);
/// Qt text to code-page bytes; characters the code page lacks become "?".
std::string FromQt(const QString& text);
/// Code-page bytes to Qt text that NameFromQt turns back into the same bytes: for names of
/// files and folders, which are bytes and need not be text. A byte that is no character of the
/// code page becomes U+DC80 + its value - U+0080 (a lone low surrogate, shown as a mark).
QString NameToQt(std::string_view bytes);
/// Qt text to code-page bytes as FromQt does, except that the lone U+DC80 to U+DCFF of NameToQt
/// become their bytes again.
std::string NameFromQt(const QString& text);
/// A text written in this source (UTF-8) as code-page bytes: the messages of the windows.
std::string CpText(std::string_view utf8);

}  // namespace mrv
