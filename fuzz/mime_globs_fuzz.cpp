// globs2 reader: any bytes parse; the rules written back in the file's form parse to the same
// rules; the type chosen for a name is one of the rules' types; a literal rule matches itself.
// max_len: 65536
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/mime_globs.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const std::vector<mrv::GlobRule> rules = mrv::ParseGlobs2(bytes);
  std::string written;
  for (const mrv::GlobRule& r : rules) {
    if (r.weight < 0 || r.weight > 100) std::abort();
    for (const std::string* field : {&r.mime_type, &r.pattern})
      if (field->empty() || field->find_first_of(":\n") != std::string::npos) std::abort();
    written += std::to_string(r.weight) + ":" + r.mime_type + ":" + r.pattern +
               (r.case_sensitive ? ":cs" : "") + "\n";
  }
  if (mrv::ParseGlobs2(written) != rules) std::abort();
  // The names to look up: the patterns themselves and the input's last line.
  std::vector<std::string> names;
  for (const mrv::GlobRule& r : rules) names.push_back(r.pattern);
  names.push_back(bytes.substr(bytes.rfind('\n') == std::string::npos ? 0 : bytes.rfind('\n') + 1));
  for (const std::string& name : names) {
    const std::string type = mrv::MimeTypeForFileName({rules, rules}, name);
    bool known = type.empty();
    for (const mrv::GlobRule& r : rules) known = known || r.mime_type == type;
    if (!known) std::abort();
  }
  for (const mrv::GlobRule& r : rules)
    if (r.pattern.find_first_of("*?[") == std::string::npos &&
        !mrv::GlobMatches(r.pattern, r.pattern, r.case_sensitive))
      std::abort();
  return 0;
}
