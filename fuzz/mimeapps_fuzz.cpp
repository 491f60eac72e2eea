// Key-file editing (mimeapps.list): any bytes parse; a value set reads back, a removed key is
// gone, and the other keys of the group and of the other groups keep their values.
// max_len: 65536
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/mimeapps.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  const char* group = mrv::kDefaultApplicationsGroup;
  const char* key = "text/x-mak-mrv-file";
  const std::string set = mrv::SetKeyFileValue(text, group, key, "morvane-mak.desktop;");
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
