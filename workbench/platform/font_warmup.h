#pragma once
// The desktop's font configuration, loaded ahead of the first window.
#include <thread>

namespace mrv {

/// Loads the font configuration (its files and the font caches it names) on a thread of its
/// own from construction, so that it is ready when the first window measures its text; the
/// program goes on meanwhile. Wait() joins the thread; so does the destructor. Does nothing in
/// a process without fontconfig.
class FontConfigWarmUp {
 public:
  FontConfigWarmUp();
  ~FontConfigWarmUp();
  FontConfigWarmUp(const FontConfigWarmUp&) = delete;
  FontConfigWarmUp& operator=(const FontConfigWarmUp&) = delete;
  void Wait();

 private:
  std::thread thread_;
};

}  // namespace mrv
