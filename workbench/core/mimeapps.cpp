#include "core/mimeapps.h"

namespace mrv {

namespace {

struct Line {
  std::string_view text;  // without its line end
  std::string_view end;   // "\n", "\r\n"; for the last line also "\r" or ""
};

std::vector<Line> SplitLines(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      // A CR that ends the text ends its last line, as it would with the LF after it.
      std::string_view last = text.substr(pos);
      const bool cr = last.back() == '\r';
      lines.push_back({last.substr(0, last.size() - cr), cr ? last.substr(last.size() - 1) : ""});
      break;
    }
    size_t stop = nl > pos && text[nl - 1] == '\r' ? nl - 1 : nl;
    lines.push_back({text.substr(pos, stop - pos), text.substr(stop, nl + 1 - stop)});
    pos = nl + 1;
  }
  return lines;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

// The group a header line opens, or nothing for another line.
std::optional<std::string_view> GroupOf(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.size() < 2 || t.front() != '[' || t.back() != ']') return std::nullopt;
  return t.substr(1, t.size() - 2);
}

// The key of a "key=value" line and its value, or nothing for a comment or another line.
std::optional<std::pair<std::string_view, std::string_view>> EntryOf(std::string_view line) {
  std::string_view t = Trim(line);
  if (t.empty() || t.front() == '#') return std::nullopt;
  size_t eq = t.find('=');
  if (eq == std::string_view::npos) return std::nullopt;
  return std::make_pair(Trim(t.substr(0, eq)), Trim(t.substr(eq + 1)));
}

// The text's own line end: that of its first line ended by LF; LF when none is.
std::string_view LineEnd(const std::vector<Line>& lines) {
  for (const Line& l : lines)
    if (!l.end.empty() && l.end.back() == '\n') return l.end;
  return "\n";
}

// Ends the last line of out, if it is open: a lone CR gets its LF.
void EndLine(std::string& out, const std::string& eol) {
  if (out.empty() || out.back() == '\n') return;
  out += out.back() == '\r' ? std::string("\n") : eol;
}

}  // namespace

std::optional<std::string> KeyFileValue(std::string_view text, std::string_view group,
                                        std::string_view key) {
  std::optional<std::string> value;
  bool in_group = false;
  for (const Line& line : SplitLines(text)) {
    if (auto g = GroupOf(line.text)) {
      in_group = *g == group;
    } else if (in_group) {
      auto entry = EntryOf(line.text);
      if (entry && entry->first == key) value = std::string(entry->second);
    }
  }
  return value;
}

std::string SetKeyFileValue(std::string_view text, std::string_view group, std::string_view key,
                            std::string_view value) {
  const std::vector<Line> lines = SplitLines(text);
  const std::string eol(LineEnd(lines));
  const std::string entry = std::string(key) + "=" + std::string(value);
  // Where the key stands in the group, and the last non-blank line of the group's first
  // occurrence (its header when it has nothing else).
  size_t key_line = std::string::npos;
  size_t group_end = std::string::npos;
  bool in_group = false;
  bool first_occurrence = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (auto g = GroupOf(lines[i].text)) {
      in_group = *g == group;
      first_occurrence = in_group && group_end == std::string::npos;
      if (first_occurrence) group_end = i;
      continue;
    }
    if (!in_group) continue;
    auto e = EntryOf(lines[i].text);
    if (e && e->first == key && key_line == std::string::npos) key_line = i;
    if (first_occurrence && !Trim(lines[i].text).empty()) group_end = i;
  }

  std::string out;
  in_group = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const Line& line = lines[i];
    if (auto g = GroupOf(line.text)) {
      in_group = *g == group;
    } else if (in_group && i != key_line) {
      auto e = EntryOf(line.text);
      if (e && e->first == key && key_line != std::string::npos) continue;  // a repeat
    }
    if (i == key_line) {
      out += entry;
    } else {
      out += line.text;
    }
    out += line.end;
    if (key_line == std::string::npos && i == group_end) {
      EndLine(out, eol);
      out += entry + eol;
    }
  }
  if (group_end == std::string::npos) {
    EndLine(out, eol);
    if (!lines.empty() && !Trim(lines.back().text).empty()) out += eol;
    out += "[" + std::string(group) + "]" + eol + entry + eol;
  }
  return out;
}

std::string RemoveKeyFileValue(std::string_view text, std::string_view group,
                               std::string_view key) {
  std::string out;
  bool in_group = false;
  for (const Line& line : SplitLines(text)) {
    if (auto g = GroupOf(line.text)) {
      in_group = *g == group;
    } else if (in_group) {
      auto e = EntryOf(line.text);
      if (e && e->first == key) continue;
    }
    out += line.text;
    out += line.end;
  }
  return out;
}

std::vector<std::string> DefaultApplications(std::string_view mimeapps,
                                             std::string_view mime_type) {
  std::vector<std::string> ids;
  std::optional<std::string> value = KeyFileValue(mimeapps, kDefaultApplicationsGroup, mime_type);
  if (!value) return ids;
  std::string_view rest = *value;
  while (!rest.empty()) {
    size_t semi = rest.find(';');
    std::string_view item = Trim(rest.substr(0, semi));
    if (!item.empty()) ids.emplace_back(item);
    if (semi == std::string_view::npos) break;
    rest.remove_prefix(semi + 1);
  }
  return ids;
}

}  // namespace mrv
