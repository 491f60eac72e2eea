// Registry file reader: never crashes, and writing what it read then reading that again gives
// the same keys, values and kept lines, and the same text once more.
// max_len: 65536
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/codepage.h"
#include "core/regedit_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The first byte picks the code page, so the multibyte rules of both pages are covered.
  if (size == 0) return 0;
  mrv::CodePage cp = mrv::CodePage::FromName(data[0] & 1 ? "CP932" : "UTF-8");
  std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  auto first = mrv::RegeditFile::Parse(bytes, cp);
  std::string written = first.Write();
  auto second = mrv::RegeditFile::Parse(written, cp);
  if (!second.has_header() || second.sections() != first.sections()) std::abort();
  if (second.Write() != written) std::abort();
  return 0;
}
