// Key-file editing (mimeapps.list): any bytes parse; a value set reads back, a removed key is
// gone, and the other keys of the group and of the other groups keep their values; the undo of
// a set gives the text back whenever the set replaced at most one line.
// max_len: 65536
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/mimeapps.h"

namespace {

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// How many lines of key the group holds, over all its occurrences.
int LinesOfKey(std::string_view text, std::string_view group, std::string_view key) {
  int count = 0;
  bool in_group = false;
  while (!text.empty()) {
    size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::string_view t = Trim(line);
    if (t.size() >= 2 && t.front() == '[' && t.back() == ']') {
      in_group = t.substr(1, t.size() - 2) == group;
      continue;
    }
    size_t eq = t.find('=');
    if (in_group && !t.empty() && t.front() != '#' && eq != std::string_view::npos &&
        Trim(t.substr(0, eq)) == key)
      ++count;
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* group = mrv::kDefaultApplicationsGroup;
  const char* key = "text/x-mak-mrv-file";
  mrv::KeyFileSetUndo undo;
  const std::string set = mrv::SetKeyFileValue(text, group, key, "morvane-mak.desktop;", undo);
  if (set != mrv::SetKeyFileValue(text, group, key, "morvane-mak.desktop;")) std::abort();
  if (LinesOfKey(text, group, key) <= 1 &&
      mrv::UndoSetKeyFileValue(set, group, key, "morvane-mak.desktop;", undo) != text)
    std::abort();
  if (mrv::KeyFileValue(set, group, key) != "morvane-mak.desktop;") std::abort();
  if (mrv::DefaultApplications(set, key) != std::vector<std::string>{"morvane-mak.desktop"})
    std::abort();
  const std::string removed = mrv::RemoveKeyFileValue(set, group, key);
  if (mrv::KeyFileValue(removed, group, key)) std::abort();
  if (removed.size() > set.size()) std::abort();
  for (const char* other_group : {group, "Added Associations", "G"})
    for (const char* other_key : {"text/html", "a", "Exec"}) {
      const auto before = mrv::KeyFileValue(text, other_group, other_key);
      if (mrv::KeyFileValue(set, other_group, other_key) != before) std::abort();
      if (mrv::KeyFileValue(removed, other_group, other_key) != before) std::abort();
    }
  return 0;
}
