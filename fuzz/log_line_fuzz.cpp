// The workbench's log-line parser: never crashes; a success names a non-empty file; the word
// splitter gives back quoted words unchanged; a number printed in decimal reads back.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/log_line_parser.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string line(reinterpret_cast<const char*>(data), size);
  auto tag = mrv::ParseLogLine(line);
  if (tag && tag->file_name.empty()) std::abort();
  auto words = mrv::SplitLogWords(line);
  std::string joined;
  for (const auto& w : words) {
    std::string quoted = "\"";
    for (char c : w) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    joined += (joined.empty() ? "" : " ") + quoted + "\"";
  }
  if (mrv::SplitLogWords(joined) != words) std::abort();
  if (auto n = mrv::ReadWholeNumber(line)) {
    if (mrv::ReadWholeNumber(std::to_string(*n)) != n) std::abort();
  }
  return 0;
}
