#pragma once
// Helpers shared by every test binary: temporary folders, whole-file reads and writes, and the
// records written by the stand-in program mrv_recorder.

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace mrv::test {

/// A fresh folder under the system temp folder, removed with everything in it on destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  /// path() / name as a string.
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

/// Writes bytes to a file, creating parent folders; throws on failure.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
/// The whole file as bytes; empty when it does not exist.
std::string ReadFile(const std::filesystem::path& path);

/// The staged program folder of the build (MORVANE_STAGE_DIR, set by CTest).
std::filesystem::path StageDir();
/// Full path of the stand-in program mrv_recorder.
std::filesystem::path RecorderPath();

/// One run of mrv_recorder: it appends a record to $MRV_RECORD_FILE (or ./recorder.log in its
/// working folder), prints $MRV_RECORD_STDOUT if set, and exits with $MRV_RECORD_EXIT (default 0).
struct Recording {
  std::vector<std::string> args;  ///< argv[1..]
  std::string program;            ///< argv[0]
  std::string cwd;
  std::map<std::string, std::string> env;
  std::vector<std::string> env_lines;  ///< the environment in the order the program saw it
};

/// Every record in a record file, oldest first; empty when the file does not exist.
std::vector<Recording> ReadRecordings(const std::filesystem::path& record_file);

/// Waits up to timeout_ms for a record file to hold at least `count` records.
std::vector<Recording> WaitForRecordings(const std::filesystem::path& record_file, size_t count,
                                         int timeout_ms = 10000);

}  // namespace mrv::test
