#include "platform/version_info.h"

#include "core/version_block.h"

namespace mrv {

namespace {

// The block is part of the executable itself, so every program path reads the same one.
class CompiledVersion : public VersionSource {
 public:
  std::size_t InfoSize(const std::string&) override { return ProgramVersionBlock().size(); }
  bool ReadInfo(const std::string&, std::string& block) override {
    const std::string compiled = ProgramVersionBlock();
    if (block.size() < compiled.size()) return false;
    block.replace(0, compiled.size(), compiled);
    return true;
  }
};

}  // namespace

VersionSource& CompiledVersionSource() {
  static CompiledVersion source;
  return source;
}

}  // namespace mrv
