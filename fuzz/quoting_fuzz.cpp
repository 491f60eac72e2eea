// Command-line splitter: never crashes, and splitting a quoted join of its result gives the
// same arguments back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/quoting.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  auto args = mrv::SplitCommandLine(line);
  std::string joined;
  for (const auto& a : args) joined += (joined.empty() ? "" : " ") + mrv::QuoteText(a);
  if (mrv::SplitCommandLine(joined) != args) std::abort();
  return 0;
}
