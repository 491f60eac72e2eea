// Program images: never read outside the image, and the kind depends only on the bytes: the
// image read whole and read through pieces of its own give the same answer.
// max_len: 65536
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/program_kind.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const mrv::ProgramKind whole = mrv::ClassifyProgramBytes(bytes);
  // A reader that hands out copies of exactly the asked range, so ASan sees every overrun.
  const mrv::ProgramKind pieces = mrv::ClassifyProgramImage([bytes](uint64_t offset, size_t n) {
    if (offset >= bytes.size()) return std::string();
    const size_t take = std::min<size_t>(n, bytes.size() - static_cast<size_t>(offset));
    return std::string(bytes.data() + offset, take);
  });
  if (whole != pieces) std::abort();
  if (bytes.substr(0, 2) == "#!" && whole != mrv::ProgramKind::Console) std::abort();
  return 0;
}
