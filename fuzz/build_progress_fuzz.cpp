// The progress reading of an output line: any bytes. A reading always makes sense (a total of
// at least one, never more done than the total, a percentage of a hundred), and reading the
// line again gives the same.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/build_progress.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view line(reinterpret_cast<const char*>(data), size);
  const std::optional<mrv::BuildProgress> p = mrv::ReadBuildProgress(line);
  if (!p) return 0;
  if (p->total == 0 || p->done > p->total) std::abort();
  if (p->form == mrv::BuildProgress::Form::Percent && p->total != 100) std::abort();
  if (mrv::ReadBuildProgress(line) != p) std::abort();
  return 0;
}
