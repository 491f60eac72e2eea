#pragma once
// How far a build has got, read from one line of its output: ninja's "[n/m]", the "[ nn%]" of
// CMake's make files, and the "n of m" that other tools print.

#include <cstdint>
#include <optional>
#include <string_view>

namespace mrv {

/// One reading: done of total steps, or done percent (total 100).
struct BuildProgress {
  enum class Form { Count, Percent };
  Form form = Form::Count;
  uint64_t done = 0;
  uint64_t total = 0;  ///< at least 1 and at least done
  bool operator==(const BuildProgress&) const = default;
};

/// The reading that an output line carries, or none. "[n/m]" and "[ nn%]" count only at the
/// start of the line (after blanks); "n of m" anywhere, as whole numbers between blanks. A
/// reading must make sense: m at least 1, n at most m, a percentage at most 100.
std::optional<BuildProgress> ReadBuildProgress(std::string_view line);

}  // namespace mrv
