/*
 * Computes on path texts by stepping through them with CodePage::CharLength, so that a 0x5C trail
 * byte is not mistaken for a separator. ResolvePath decides whether a path stands alone or is
 * joined to the base, and hands the text to NormalizePath. That one cuts off the drive part, lets
 * SplitPath break up the rest and rebuilds it component by component. No state is kept between
 * calls.
 */
#include "core/path_rules.h"

namespace mrv {

namespace {

bool BeginsWithSeparator(std::string_view s, char sep) { return !s.empty() && s[0] == sep; }

}  // namespace

char PathSeparator(PathStyle style) { return style == PathStyle::Windows ? '\\' : '/'; }

std::string AddLeadingBackslash(std::string_view s, PathStyle style, const CodePage&) {
  char sep = PathSeparator(style);
  // The first byte always starts a character, so a byte test is enough here.
  if (BeginsWithSeparator(s, sep)) return std::string(s);
  std::string out(1, sep);
  out += s;
  return out;
}

std::string StripLeadingBackslash(std::string_view s, PathStyle style, const CodePage&) {
  if (BeginsWithSeparator(s, PathSeparator(style))) s.remove_prefix(1);
  return std::string(s);
}

std::string AddTrailingBackslash(std::string_view s, PathStyle style, const CodePage& cp) {
  char sep = PathSeparator(style);
  std::string out(s);
  // The last byte alone does not decide: "C:\" followed by 0x95 0x5C ends in the separator's code
  // but still needs a separator. An empty text stays empty so that it does not turn into the root.
  if (!s.empty() && !cp.EndsWithChar(s, sep)) out += sep;
  return out;
}

std::string StripTrailingBackslash(std::string_view s, PathStyle style, const CodePage& cp) {
  if (cp.EndsWithChar(s, PathSeparator(style))) s.remove_suffix(1);
  return std::string(s);
}

std::vector<std::string> SplitPath(std::string_view s, PathStyle style, const CodePage& cp) {
  char sep = PathSeparator(style);
  std::vector<std::string> out;
  bool started = false;
  size_t start = 0;
  for (size_t i = 0; i < s.size();) {
    size_t n = cp.CharLength(s, i);
    if (n == 1 && s[i] == sep) {
      if (started) out.emplace_back(s.substr(start, i - start));
      started = true;
      start = i + 1;
    }
    i += n;
  }
  // The final piece is added even when empty: "x\a\\b\" gives "a", "", "b", "". NormalizePath
  // relies on that last empty component to keep a trailing separator.
  if (started) out.emplace_back(s.substr(start));
  return out;
}

std::string DrivePart(std::string_view path, PathStyle style, const CodePage& cp) {
  if (style == PathStyle::Posix || path.empty()) return {};
  // The colon is looked for after the first whole character, so a double-byte character followed
  // by a colon gives a three-byte drive part.
  size_t first = cp.CharLength(path, 0);
  if (first < path.size() && path[first] == ':') return std::string(path.substr(0, first + 1));
  if (path.size() >= 2 && path[0] == '\\' && path[1] == '\\') {
    // Server name, a backslash, share name: the drive ends before the next backslash.
    int seen = 0;
    // In "\\srv\share\dir" the scan starts at index 2, meets backslashes at 5 and 11, and returns
    // the first 11 bytes. With fewer than two, the whole path is the drive.
    for (size_t i = 2; i < path.size();) {
      size_t n = cp.CharLength(path, i);
      if (n == 1 && path[i] == '\\' && ++seen == 2) return std::string(path.substr(0, i));
      i += n;
    }
    return std::string(path);
  }
  return {};
}

std::string FolderPart(std::string_view path, PathStyle style, const CodePage& cp) {
  char sep = PathSeparator(style);
  auto is_delim = [&](char c) { return c == sep || (style == PathStyle::Windows && c == ':'); };
  size_t last = std::string_view::npos;
  bool last_follows_delim = false;
  bool prev_is_delim = false;
  for (size_t i = 0; i < path.size();) {
    size_t n = cp.CharLength(path, i);
    bool delim = n == 1 && is_delim(path[i]);
    if (delim) {
      last = i;
      last_follows_delim = prev_is_delim;
    }
    prev_is_delim = delim;
    i += n;
  }
  if (last == std::string_view::npos) return {};
  // In "C:\work" the last delimiter, at 2, follows the colon and is kept. In "C:\work\app" the one
  // at 7 follows a letter and is dropped, which gives "C:\work".
  bool keep = path[last] != sep || last == 0 || last_follows_delim;
  return std::string(path.substr(0, keep ? last + 1 : last));
}

std::string NormalizePath(std::string_view path, PathStyle style, const CodePage& cp) {
  char sep = PathSeparator(style);
  std::string drive = DrivePart(path, style, cp);
  std::vector<std::string> components = SplitPath(path.substr(drive.size()), style, cp);
  // Result is the kept components joined by single separators, perhaps with a trailing one
  // (an empty last component). Every separator in it was put there here, so remembering their
  // positions makes ".." constant-time instead of a rescan of the text.
  std::string result;
  std::vector<size_t> seps;
  for (const std::string& k : components) {
    if (k == ".") continue;
    if (k == "..") {
      // With no separator recorded the result holds at most one component, so clearing it is the
      // step up to the root, and further ".." components change nothing.
      if (seps.empty()) {
        result.clear();
      } else {
        // Cutting at the separator's own position removes it together with the component: "a/b"
        // with a separator at 1 becomes "a".
        result.resize(seps.back());
        seps.pop_back();
      }
      continue;
    }
    // Adds a separator unless the result is empty or already ends with one put here. For "/a//b"
    // the empty component turns "a" into "a/", and "b" then adds none, giving "a/b". The recorded
    // position is compared, not the last byte, which could be a trail byte.
    if (!result.empty() && !(!seps.empty() && seps.back() == result.size() - 1)) {
      seps.push_back(result.size());
      result += sep;
    }
    result += k;
  }
  return drive + AddLeadingBackslash(result, style, cp);
}

std::string ResolvePath(std::string_view base, std::string_view path, PathStyle style,
                        const CodePage& cp) {
  bool absolute = style == PathStyle::Windows ? !DrivePart(path, style, cp).empty()
                                              : BeginsWithSeparator(path, '/');
  if (absolute) return AddTrailingBackslash(NormalizePath(path, style, cp), style, cp);
  // The separator after the base makes path start a component of its own. An empty path therefore
  // leaves an empty last component, and the result ends with a separator.
  return NormalizePath(
      AddTrailingBackslash(base, style, cp) + StripLeadingBackslash(path, style, cp), style, cp);
}

std::string HomeFolderFor(std::string_view program_folder, std::string_view work_folder_text,
                          PathStyle style, const CodePage& cp) {
  return ResolvePath(program_folder, work_folder_text, style, cp);
}

std::string ProgramPathWithExtension(std::string_view program_path, std::string_view ext,
                                     PathStyle style, const CodePage& cp) {
  std::string out(program_path);
  if (style == PathStyle::Windows) {
    // The extension is the text from the last full stop of the last component.
    size_t dot = std::string_view::npos;
    for (size_t i = 0; i < program_path.size();) {
      size_t n = cp.CharLength(program_path, i);
      if (n == 1) {
        char c = program_path[i];
        if (c == '.') dot = i;
        // A full stop in a folder name must not count: in "C:\a.b\Morvane" the one at 4 is
        // forgotten at the backslash at 6, so the extension is simply appended.
        if (c == '\\' || c == ':') dot = std::string_view::npos;
      }
      i += n;
    }
    if (dot != std::string_view::npos) out.resize(dot);
  }
  out += ext;
  return out;
}

}  // namespace mrv
