// Environment composition and reference expansion over arbitrary lines: never crashes or hangs,
// keeps text without percent signs unchanged, never grows a text past its bound, and builds a
// block of exactly the size it reports. Where the plain scan (first pair of signs from the
// front, every occurrence replaced, rescan) ends by itself within a few rounds, the expansion
// gives what it gives.
// Input: a byte choosing the code page (odd: CP932), then lines: "!ENTRY" is taken over as a
// process entry, any other line is applied as a line of an environment set; the last line is
// expanded once more at the end.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/environment.h"

namespace {

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (Upper(a[i]) != Upper(b[i])) return false;
  return true;
}

// The expansion as the scan rules state it, over the entries in list order. False when it has
// not ended within the rounds given (a loop, or merely a long chain).
bool PlainExpansion(const mrv::ComposedEnvironment& env, std::string text, std::string& result) {
  for (int round = 0; round < 64; ++round) {
    std::string ref = mrv::FirstPercentRef(text);
    if (ref.size() < 3) {
      result = text;
      return true;
    }
    std::string_view name = std::string_view(ref).substr(1, ref.size() - 2);
    std::string value;
    for (size_t i = 0; i < env.size(); ++i) {
      size_t eq = env[i].find('=');
      if (eq != std::string::npos && SameNoCase(std::string_view(env[i]).substr(0, eq), name)) {
        value = mrv::EnvEntryValue(env[i]);
        break;
      }
    }
    std::string out;
    for (size_t i = 0; i < text.size();) {
      if (SameNoCase(std::string_view(text).substr(i, ref.size()), ref)) {
        out += value;
        i += ref.size();
      } else {
        out += text[i++];
      }
    }
    if (out.size() > 65536) return false;
    text.swap(out);
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const mrv::CodePage sj = mrv::CodePage::FromName("CP932");
  static const mrv::CodePage u8 = mrv::CodePage::FromName("UTF-8");
  if (size == 0) return 0;
  // The first byte picks the code page.
  const mrv::CodePage& cp = data[0] & 1 ? sj : u8;
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::vector<std::string> process, lines;
  size_t start = 0;
  while (start <= input.size()) {
    size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    std::string line = input.substr(start, end - start);
    if (!line.empty() && line[0] == '!')
      process.push_back(line.substr(1));
    else
      lines.push_back(line);
    start = end + 1;
  }
  mrv::ComposedEnvironment env(cp);
  size_t block = mrv::ComposeEnvironment(env, process, mrv::MrvEntries({}, cp), {}, lines);
  size_t sum = 1;
  bool cut = false;
  for (size_t i = 0; i < env.size(); ++i) {
    sum += env[i].size() + 1;
    cut = cut || env.IsCut(i);
  }
  if (cut ? block <= sum || env.FitsLimit() : block != sum) std::abort();
  if (env.FitsLimit() && env.MakeEnvironmentBlock().size() != block) std::abort();
  // The last line once more, against the finished composition.
  if (lines.empty()) return 0;
  const std::string& line = lines.back();
  std::string out = env.ExpandEnvRefs(line);
  if (line.find('%') == std::string::npos && out != line) std::abort();
  if (out.size() > line.size() + 2 * 1024 * 1024) std::abort();
  // In UTF-8 every byte of a multibyte character is above 0x7F, so folding bytes is folding
  // characters and the plain scan is exact.
  std::string plain;
  if (&cp == &u8 && PlainExpansion(env, line, plain) && out != plain) std::abort();
  return 0;
}
