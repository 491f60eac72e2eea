// Reference expansion costs what it rewrites, however long the text before the reference being
// replaced has grown. Times the application of set lines that end in the expansion bounds: a
// looping set (found by fuzzing, in CP932) whose text grows to megabytes with references still
// to do behind it, and a long value followed by many undefined references. Then the cost of
// keeping the list sorted: huge process environments and sets whose names come in no order.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "core/environment.h"

namespace {

double Compose(const char* code_page, const std::vector<std::string>& process,
               const std::vector<std::string>& lines, size_t& block) {
  const mrv::CodePage cp = mrv::CodePage::FromName(code_page);
  mrv::ComposedEnvironment env(cp);
  auto start = std::chrono::steady_clock::now();
  block = mrv::ComposeEnvironment(env, process, mrv::MrvEntries({}, cp), {}, lines);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Report(const char* what, double secs, size_t block) {
  std::printf("expand %-44s %8.4f s  (block %zu bytes)\n", what, secs, block);
}

}  // namespace

int main() {
  size_t block = 0;
  double secs =
      Compose("CP932", {"P=%D3A\x9dTH=%A=%A%\x87%P%"},
              {"[E%", "%P%:\x1c=X\xf6\xbd%", "B=%A%!P,%ME%", "%P%:MRVTOOL2=%;X", "A=%B%%B"}, block);
  Report("looping set growing to megabytes", secs, block);
  for (size_t kb : {64u, 1024u}) {
    std::string line = "X=%BIG%";
    for (int i = 0; i < 10000; ++i) line += "%U" + std::to_string(i) + "%";
    secs = Compose("UTF-8", {}, {"BIG=" + std::string(kb * 1024, 'b'), line}, block);
    Report((std::to_string(kb) + " KB value, then 10000 undefined refs").c_str(), secs, block);
  }

  // Names in a scattered order (a multiplicative permutation), descending, and every name
  // set twice so that each second line replaces an entry.
  for (size_t n : {100000u, 400000u}) {
    auto name = [](size_t i) { return "V" + std::to_string(i * 2654435761u % 1000003u); };
    std::vector<std::string> scattered, descending, twice;
    for (size_t i = 0; i < n; ++i) {
      scattered.push_back(name(i) + "=x");
      descending.push_back("V" + std::to_string(n - i) + "=x");
    }
    for (size_t i = 0; i < n / 2; ++i) twice.push_back(name(i) + "=a");
    for (size_t i = 0; i < n / 2; ++i) twice.push_back(name(i) + "=b%" + name(i) + "%");
    const std::string count = std::to_string(n / 1000) + "k ";
    secs = Compose("UTF-8", scattered, {}, block);
    Report((count + "process entries, scattered names").c_str(), secs, block);
    secs = Compose("UTF-8", {}, scattered, block);
    Report((count + "set lines, scattered names").c_str(), secs, block);
    secs = Compose("UTF-8", {}, descending, block);
    Report((count + "set lines, descending names").c_str(), secs, block);
    secs = Compose("UTF-8", {}, twice, block);
    Report((count + "set lines, each name set twice").c_str(), secs, block);
  }
  return 0;
}
