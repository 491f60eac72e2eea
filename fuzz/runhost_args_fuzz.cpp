// The driver's argument reading: the input is split at NUL bytes into its arguments. Never
// crashes; a number read back from its decimal form is the same number; a relay descriptor
// comes only with the relay flag and a file name only without it.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "runhost/driver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> parts{"runhost"};
  size_t start = 0;
  while (parts.size() < 6) {
    size_t end = input.find('\0', start);
    parts.push_back(input.substr(start, end == std::string::npos ? end : end - start));
    if (end == std::string::npos) break;
    start = end + 1;
  }
  std::vector<const char*> argv;
  for (const auto& p : parts) argv.push_back(p.c_str());

  for (size_t i = 1; i < parts.size(); ++i) {
    long value = mrv::ReadNumber(parts[i]);
    if (mrv::ReadNumber(std::to_string(value)) != value) std::abort();
  }
  mrv::DriverArgs args = mrv::ReadDriverArgs(static_cast<int>(argv.size()), argv.data());
  if (!args.has_command || args.command != parts[1]) std::abort();
  bool relay = args.flags & mrv::kRelayToWindow;
  if (args.relay_fd != -1 && (!relay || args.relay_fd <= 0)) std::abort();
  if (args.output_file && (relay || *args.output_file != parts[3])) std::abort();
  return 0;
}
