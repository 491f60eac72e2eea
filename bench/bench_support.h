#pragma once
// What the benchmarks that drive the staged programs share: their own path, the staged program
// folder and their peak memory.

#include <sys/resource.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace mrv::bench {

/// This benchmark's executable (to start it again as an output generator).
inline std::string SelfPath() { return std::filesystem::read_symlink("/proc/self/exe").string(); }

/// The staged program folder: MORVANE_STAGE_DIR, else the build's stage beside bench/.
inline std::filesystem::path StagedProgramFolder() {
  const char* stage = std::getenv("MORVANE_STAGE_DIR");
  return std::filesystem::weakly_canonical(stage ? std::filesystem::path(stage)
                                                 : std::filesystem::path(SelfPath()).parent_path() /
                                                       ".." / "stage");
}

/// Peak resident memory of this process so far, in KiB.
inline long PeakRssKb() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

}  // namespace mrv::bench
