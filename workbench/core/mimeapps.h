#pragma once
// The desktop's key-file texts (mimeapps.list, desktop entries): reading a value and editing one
// line of a group while every other line stays as it was, byte for byte.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mrv {

/// The group of mimeapps.list that names each type's default application.
inline constexpr char kDefaultApplicationsGroup[] = "Default Applications";

/// The raw value of key in group (blanks around "=" and at the line's end dropped; no unescaping).
/// Keys and group names compare exactly; "Name[ja]" is another key than "Name". A group that
/// appears more than once counts as one; of repeated keys the last wins. Nothing when absent.
std::optional<std::string> KeyFileValue(std::string_view text, std::string_view group,
                                        std::string_view key);

/// text with key of group set to value: the first line of that key replaced, later ones of it in
/// that group removed, or a line added at the end of the group's first occurrence; a missing
/// group is added at the end of the text. Line ends follow the text's own (LF when it has none).
std::string SetKeyFileValue(std::string_view text, std::string_view group, std::string_view key,
                            std::string_view value);

/// What SetKeyFileValue changed besides its own line, so that UndoSetKeyFileValue gives the
/// text back as it was.
struct KeyFileSetUndo {
  std::optional<std::string> replaced;  // the line of the key that the set replaced, as it stood
  bool group_added = false;             // the group's header was added
  bool blank_added = false;             // with a blank line before it
  std::optional<std::string> last_end;  // the end ("" or "\r") of the line the set ended
  bool operator==(const KeyFileSetUndo&) const = default;
};

/// SetKeyFileValue, recording in undo what it changed.
std::string SetKeyFileValue(std::string_view text, std::string_view group, std::string_view key,
                            std::string_view value, KeyFileSetUndo& undo);

/// text with the line key=value of group (the one a set wrote) taken back: the line it replaced
/// restored, or the line removed with the header, blank line and line end the set added, as far
/// as nothing was written after them since. Without such a line the text stays as it is.
std::string UndoSetKeyFileValue(std::string_view text, std::string_view group, std::string_view key,
                                std::string_view value, const KeyFileSetUndo& undo);

/// text without any line of key in group; every other line is kept.
std::string RemoveKeyFileValue(std::string_view text, std::string_view group, std::string_view key);

/// The desktop ids a mimeapps.list names as the defaults of mime_type, in order (";"-separated,
/// blanks and empty items dropped).
std::vector<std::string> DefaultApplications(std::string_view mimeapps, std::string_view mime_type);

}  // namespace mrv
