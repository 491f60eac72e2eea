// INI reader: any bytes parse; writing the parsed sections in the whole-file form and parsing
// that again gives the same sections and lines; lookups and erasure stay consistent.
// max_len: 65536
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/ini_file.h"

namespace {

void Check(const std::string& bytes, const mrv::CodePage& cp) {
  mrv::IniFile ini = mrv::IniFile::Parse(bytes, cp);
  std::string written = ini.Serialize();
  mrv::IniFile again = mrv::IniFile::Parse(written, cp);
  if (again.Serialize() != written) std::abort();
  auto names = ini.ReadSections();
  if (again.ReadSections() != names) std::abort();
  for (const auto& n : names) {
    if (again.ReadSectionValues(n) != ini.ReadSectionValues(n)) std::abort();
    if (ini.SectionExists(n) != !ini.ReadSectionValues(n).empty()) std::abort();
  }
  if (!names.empty()) {
    // A written key reads back, whatever the section held before.
    again.WriteString(names.front(), "FuzzKey", "v=1");
    if (again.ReadString(names.front(), "fuzzkey", "") != "v=1") std::abort();
    // Erasing every name once per occurrence empties the file.
    for (const auto& n : names) again.EraseSection(n);
    if (!again.ReadSections().empty()) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const mrv::CodePage sjis = mrv::CodePage::FromName("CP932");
  static const mrv::CodePage utf8 = mrv::CodePage::FromName("UTF-8");
  std::string bytes(reinterpret_cast<const char*>(data), size);
  Check(bytes, sjis);
  Check(bytes, utf8);
  return 0;
}
