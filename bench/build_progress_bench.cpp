// The progress reading over the lines of real builds (the corpus logs, repeated to about
// 100 MB): MB/s of output lines read, against the log's own speed target of 30 MB/s.
//   build_progress_bench [MB]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/build_progress.h"

// Reads every .log file of the corpus into memory first, so that file reading stays out of the
// timing, then runs the progress reader over those lines in repeated rounds and prints the speed.
// The exit code is 0 when the speed reaches the target, and 1 when it misses it or no log lines
// were found.
int main(int argc, char** argv) {
  const double mb = argc > 1 ? std::atof(argv[1]) : 100.0;
  namespace fs = std::filesystem;
  const fs::path logs = fs::path(__FILE__).parent_path() / "../tests/corpus/logs";
  std::vector<std::string> lines;
  size_t bytes = 0;
  for (const auto& entry : fs::directory_iterator(logs)) {
    if (entry.path().extension() != ".log") continue;
    std::ifstream in(entry.path());
    for (std::string line; std::getline(in, line);) {
      // Two bytes are added for the line end, so even an empty line counts, and bytes cannot be
      // zero once lines holds anything.
      bytes += line.size() + 2;
      lines.push_back(line);
    }
  }
  if (lines.empty()) {
    std::fprintf(stderr, "build_progress_bench: no corpus logs in %s\n", logs.c_str());
    return 1;
  }
  // The division rounds down and one round is added: 3 MB of logs against 100 MB gives 33 + 1 = 34
  // rounds, or 102 MB. Logs larger than the requested size still get one full round.
  const size_t rounds = static_cast<size_t>(mb * 1e6 / static_cast<double>(bytes)) + 1;
  size_t readings = 0;
  const auto start = std::chrono::steady_clock::now();
  for (size_t r = 0; r < rounds; ++r)
    for (const std::string& line : lines)
      if (mrv::ReadBuildProgress(line)) ++readings;
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const double total_mb = static_cast<double>(bytes * rounds) / 1e6;
  std::printf("build_progress_bench: %.0f MB of build output lines (%zu lines, %zu readings)\n",
              total_mb, lines.size() * rounds, readings);
  std::printf("  read: %.0f MB/s (%.2f s)\n", total_mb / s, s);
  std::printf("  target (>= 30 MB/s, the log's own): %s\n", total_mb / s >= 30 ? "met" : "MISSED");
  return total_mb / s >= 30 ? 0 : 1;
}
