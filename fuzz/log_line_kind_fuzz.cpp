// The kind of a log line, for its colour: any bytes in either code page (the first byte picks
// it). Never out of bounds; a line without a digit names no place and stays plain.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/codepage.h"
#include "core/log_line_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const mrv::CodePage sj = mrv::CodePage::FromName("CP932");
  static const mrv::CodePage u8 = mrv::CodePage::FromName("UTF-8");
  mrv::CodePage::SetCurrent(data[0] & 1 ? sj : u8);
  const std::string_view line(reinterpret_cast<const char*>(data) + 1, size - 1);
  const mrv::LineKind kind = mrv::ClassifyLogLine(line);
  if (line.find_first_of("0123456789") == std::string_view::npos && kind != mrv::LineKind::kPlain)
    std::abort();
  return 0;
}
