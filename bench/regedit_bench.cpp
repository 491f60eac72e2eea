// Reading the registry file is linear: time per byte stays flat as a file grows, for many
// keys, many values in one key, and one long hex value continued over many lines, up to the
// 16 MiB that the store reads at most. Prints MB/s per size, both code pages.
#include <chrono>
#include <cstdio>
#include <string>

#include "core/regedit_file.h"

namespace {

std::string ManyKeys(size_t count) {
  std::string s = "REGEDIT4\r\n";
  for (size_t i = 0; i < count; ++i)
    s += "[HKEY_CURRENT_USER\\SOFTWARE\\K" + std::to_string(i) + "]\r\n\"v\"=dword:00000001\r\n";
  return s;
}

std::string ManyValues(size_t count) {
  std::string s = "REGEDIT4\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n";
  for (size_t i = 0; i < count; ++i) s += "\"Value" + std::to_string(i) + "\"=\"text\"\r\n";
  return s;
}

std::string LongHex(size_t lines) {
  std::string s = "REGEDIT4\r\n[HKEY_CURRENT_USER\\A]\r\n\"b\"=hex:00,\\\r\n";
  for (size_t i = 0; i < lines; ++i) s += "  01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,\\\r\n";
  return s + "  ff\r\n";
}

void Measure(const char* cp_name, const std::string& what, const std::string& bytes) {
  const mrv::CodePage cp = mrv::CodePage::FromName(cp_name);
  auto start = std::chrono::steady_clock::now();
  mrv::RegeditFile f = mrv::RegeditFile::Parse(bytes, cp);
  std::string again = f.Write();
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("regedit %-5s %-20s %6.1f MB  parse+write %7.3f s  %7.1f MB/s  (%zu sections)\n",
              cp_name, what.c_str(), bytes.size() / 1e6, secs, bytes.size() / 1e6 / secs,
              f.sections().size());
}

}  // namespace

int main() {
  for (const char* cp : {"UTF-8", "CP932"}) {
    for (size_t n : {25000u, 100000u, 400000u}) Measure(cp, "keys x" + std::to_string(n), ManyKeys(n));
    for (size_t n : {50000u, 200000u, 800000u})
      Measure(cp, "values x" + std::to_string(n), ManyValues(n));
    for (size_t n : {20000u, 80000u, 320000u}) Measure(cp, "hex lines x" + std::to_string(n), LongHex(n));
  }
}
