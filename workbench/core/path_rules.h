#pragma once
// Text-only path rules, written once over two path styles. Windows style: backslash
// separators, drive letters and server shares. Posix style, the one the program uses: "/"
// separators, no drive part, a path is absolute when it begins with "/". A separator counts
// only as a character of its own, never as a byte inside a multibyte character (Shift-JIS
// 表 and ソ end in 0x5C). None of these touch the file system.

#include <string>
#include <string_view>
#include <vector>

#include "core/codepage.h"

namespace mrv {

enum class PathStyle { Windows, Posix };

/// The number of components the fixed component table of the original rules holds. SplitPath
/// returns every component of longer paths as well, so nothing is ever cut off or overrun.
inline constexpr size_t MaxPathComponents = 129;

/// The separator of the style: '\\' or '/'.
char PathSeparator(PathStyle style);

/// S with a separator put in front unless it already begins with one; "" gives the separator.
std::string AddLeadingBackslash(std::string_view s, PathStyle style = PathStyle::Posix,
                                const CodePage& cp = CodePage::Current());
/// S without its first character if that is a separator (only one is removed).
std::string StripLeadingBackslash(std::string_view s, PathStyle style = PathStyle::Posix,
                                  const CodePage& cp = CodePage::Current());
/// S with a separator appended unless S is empty or already ends with a separator character.
std::string AddTrailingBackslash(std::string_view s, PathStyle style = PathStyle::Posix,
                                 const CodePage& cp = CodePage::Current());
/// S without its last character if that is a separator character (only one is removed).
std::string StripTrailingBackslash(std::string_view s, PathStyle style = PathStyle::Posix,
                                   const CodePage& cp = CodePage::Current());

/// The components of S: the text after each separator up to the next one or the end; text
/// before the first separator is not a component, empty components count. Their number is
/// the number of separators, also beyond MaxPathComponents.
std::vector<std::string> SplitPath(std::string_view s, PathStyle style = PathStyle::Posix,
                                   const CodePage& cp = CodePage::Current());

/// Windows: "X:" when the second character is a colon, "\\server\share" for a path that
/// begins with two backslashes, else "". Posix: always "".
std::string DrivePart(std::string_view path, PathStyle style = PathStyle::Posix,
                      const CodePage& cp = CodePage::Current());
/// The folder that contains path: the text before its last separator (or up to and including
/// the last colon in Windows style); the separator is kept when it follows a colon or a
/// separator or begins the path (C:\work gives C:\, /a gives /). "" when there is none.
std::string FolderPart(std::string_view path, PathStyle style = PathStyle::Posix,
                       const CodePage& cp = CodePage::Current());

/// Path with its "." and ".." components resolved: drive part, then a separator, then the
/// components; ".." never climbs above the drive (or the root), repeated separators collapse,
/// a trailing separator survives. Text between the drive part and the first separator (as in
/// D:work) is dropped.
std::string NormalizePath(std::string_view path, PathStyle style = PathStyle::Posix,
                          const CodePage& cp = CodePage::Current());

/// The absolute normalised path that Path names relative to Base. A path with a drive part
/// (Posix: beginning with "/") is normalised on its own and always ends with a separator;
/// any other path, a Windows one beginning with a single backslash included, is taken
/// relative to Base and ends with a separator only when Path did or Path is "" or a lone
/// separator.
std::string ResolvePath(std::string_view base, std::string_view path,
                        PathStyle style = PathStyle::Posix,
                        const CodePage& cp = CodePage::Current());

/// GetHomeFolder as a pure function: the work-folder text resolved against the program folder.
/// An empty text gives the program folder and a separator; so does a lone backslash in
/// Windows style, while a lone "/" in Posix style is the root.
std::string HomeFolderFor(std::string_view program_folder, std::string_view work_folder_text,
                          PathStyle style = PathStyle::Posix,
                          const CodePage& cp = CodePage::Current());

/// The program path with another extension, for the files beside the program (".ini",
/// ".env", ".txt"): Windows replaces the extension of the last component, Posix appends.
std::string ProgramPathWithExtension(std::string_view program_path, std::string_view ext,
                                     PathStyle style = PathStyle::Posix,
                                     const CodePage& cp = CodePage::Current());

}  // namespace mrv
