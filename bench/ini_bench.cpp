// Reading the catalogue is linear: parse time per byte stays flat as files grow, for many small
// sections and for megabyte lines alike. Prints MB/s per size.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/ini_file.h"

namespace {

std::string ManySections(size_t count) {
  std::string s;
  for (size_t i = 0; i < count; ++i)
    s += "[Project" + std::to_string(i) + "]\r\nEnvSelect=GCC\r\nMakeCmd = make -f%s\r\n";
  return s;
}

std::string LongLines(size_t count) {
  std::string s = "[A]\r\n";
  for (size_t i = 0; i < count; ++i)
    s += "k" + std::to_string(i) + "=" + std::string(1 << 20, 'v') + "\n";
  return s;
}

void Measure(const char* what, const std::string& bytes) {
  const mrv::CodePage cp = mrv::CodePage::FromName("UTF-8");
  auto start = std::chrono::steady_clock::now();
  mrv::IniFile ini = mrv::IniFile::Parse(bytes, cp);
  std::string again = ini.Serialize();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("ini %-26s %8.1f MB  parse+write %7.3f s  %7.1f MB/s  (%zu sections)\n", what,
              bytes.size() / 1e6, secs, bytes.size() / 1e6 / secs, ini.ReadSections().size());
}

}  // namespace

int main() {
  for (size_t n : {25000u, 100000u, 400000u, 1600000u})
    Measure(("sections x" + std::to_string(n)).c_str(), ManySections(n));
  for (size_t n : {4u, 16u, 64u})
    Measure(("1 MB lines x" + std::to_string(n)).c_str(), LongLines(n));
  return 0;
}
