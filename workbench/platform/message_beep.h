#pragma once
// MessageBeep: the system sounds by type. Here every type rings the desktop bell; tests record
// the types instead.

#include <cstdint>
#include <vector>

namespace mrv {

/// The types the workbench sounds.
inline constexpr uint32_t kBeepOk = 0x00;           ///< the default sound
inline constexpr uint32_t kBeepInformation = 0x40;  ///< the information sound

/// Sounds the system sound of the type (the desktop bell), or records it while a
/// BeepRecorder is alive.
void MessageBeep(uint32_t type);

/// For tests: records every MessageBeep while alive instead of ringing.
class BeepRecorder {
 public:
  BeepRecorder();
  ~BeepRecorder();
  BeepRecorder(const BeepRecorder&) = delete;
  BeepRecorder& operator=(const BeepRecorder&) = delete;
  const std::vector<uint32_t>& types() const { return types_; }
  void Clear() { types_.clear(); }

 private:
  friend void MessageBeep(uint32_t type);
  std::vector<uint32_t> types_;
  BeepRecorder* previous_;
};

}  // namespace mrv
