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
  KeyFileSetUndo undo;
  return SetKeyFileValue(text, group, key, value, undo);
}

std::string SetKeyFileValue(std::string_view text, std::string_view group, std::string_view key,
                            std::string_view value, KeyFileSetUndo& undo) {
  undo = {};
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

  if (key_line != std::string::npos) {
    undo.replaced = std::string(lines[key_line].text);
  } else {
    // The line the new one follows gets a line end when it has none (or a lone CR).
    const size_t before = group_end != std::string::npos ? group_end : lines.size() - 1;
    if (!lines.empty() && (lines[before].end.empty() || lines[before].end == "\r"))
      undo.last_end = std::string(lines[before].end);
    if (group_end == std::string::npos) {
      undo.group_added = true;
      undo.blank_added = !lines.empty() && !Trim(lines.back().text).empty();
    }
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

std::string UndoSetKeyFileValue(std::string_view text, std::string_view group, std::string_view key,
                                std::string_view value, const KeyFileSetUndo& undo) {
  struct OwnLine {
    std::string text, end;
  };
  std::vector<OwnLine> lines;
  for (const Line& l : SplitLines(text)) lines.push_back({std::string(l.text), std::string(l.end)});
  auto header_of = [&](size_t i) { return GroupOf(lines[i].text); };

  size_t ours = std::string::npos;
  bool in_group = false;
  for (size_t i = 0; i < lines.size() && ours == std::string::npos; ++i) {
    if (auto g = header_of(i)) {
      in_group = *g == group;
      continue;
    }
    auto e = EntryOf(lines[i].text);
    if (in_group && e && e->first == key && e->second == Trim(value)) ours = i;
  }
  if (ours == std::string::npos) return std::string(text);

  if (undo.replaced) {
    lines[ours].text = *undo.replaced;
  } else {
    lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(ours));
    size_t n = ours;  // lines before the removed one
    const bool at_end = n == lines.size();
    // The header the set added goes while its group holds nothing, and the blank line before it.
    if (undo.group_added && n > 0 && header_of(n - 1) && *header_of(n - 1) == group &&
        (n == lines.size() || header_of(n))) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(--n));
      if (undo.blank_added && n > 0 && Trim(lines[n - 1].text).empty() && n == lines.size())
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(--n));
    }
    if (undo.last_end && at_end && n == lines.size() && n > 0) lines[n - 1].end = *undo.last_end;
  }
  std::string out;
  for (const OwnLine& l : lines) out += l.text + l.end;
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
