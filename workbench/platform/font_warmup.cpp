#include "platform/font_warmup.h"

#include <dlfcn.h>

namespace mrv {

FontConfigWarmUp::FontConfigWarmUp() {
  // Qt's font database loads fontconfig with the program; its configuration is loaded once per
  // process, by whichever thread comes first, and safely when two do.
  using Init = int (*)();
  auto init = reinterpret_cast<Init>(::dlsym(RTLD_DEFAULT, "FcInit"));
  if (init) thread_ = std::thread([init] { init(); });
}

FontConfigWarmUp::~FontConfigWarmUp() { Wait(); }

void FontConfigWarmUp::Wait() {
  if (thread_.joinable()) thread_.join();
}

}  // namespace mrv
