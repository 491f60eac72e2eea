// A batch of value writes to the registry store (one BeginUpdate/CommitUpdate): its time must
// grow linearly with the number of values. Prints seconds and values per second per size.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/registry_store.h"

int main() {
  namespace fs = std::filesystem;
  fs::path work = fs::temp_directory_path() / ("store_batch_bench." + std::to_string(getpid()));
  fs::create_directories(work);
  for (int n : {2000, 8000, 32000}) {
    mrv::RegistryStore reg((work / ("M" + std::to_string(n) + ".reg")).string());
    reg.OpenKey("\\SOFTWARE\\Fenwarde\\Morvane", true);
    auto start = std::chrono::steady_clock::now();
    reg.BeginUpdate();
    for (int i = 0; i < n; ++i) reg.WriteInteger("Value" + std::to_string(i), i);
    reg.CommitUpdate();
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("store batch: %6d values  %7.3f s  %9.0f values/s\n", n, secs, n / secs);
  }
  fs::remove_all(work);
}
