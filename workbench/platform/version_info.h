#pragma once
// The program's version information as the About box reads it: its size, then the block.

#include <cstddef>
#include <string>

namespace mrv {

/// Abstract so the About box's branches for a program without version information, and for
/// one whose information cannot be read, can be tested.
class VersionSource {
 public:
  virtual ~VersionSource() = default;
  /// The size of the version information of the program file; 0 when it has none.
  virtual std::size_t InfoSize(const std::string& program_path) = 0;
  /// Reads the information into block, which holds InfoSize bytes (zero-filled) on entry;
  /// false when that fails, and then block may be left as it was.
  virtual bool ReadInfo(const std::string& program_path, std::string& block) = 0;
};

/// The version information compiled into this program (the build's version header).
VersionSource& CompiledVersionSource();

}  // namespace mrv
