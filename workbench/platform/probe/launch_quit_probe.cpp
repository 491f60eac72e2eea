// A process for the tests of waits that the application's quit cuts short: it starts one
// waited program, quits its application 300 ms later and prints "code milliseconds", the
// program's exit code and the time from the quit to the end of the wait.
// Usage: mrv_launch_quit_probe watched|unwatched COMMAND FOLDER
#include <QCoreApplication>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/process_launch.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const bool watched = std::strcmp(argv[1], "watched") == 0;
  const std::string command = argv[2], folder = argv[3];
  QCoreApplication app(argc, argv);
  std::chrono::steady_clock::time_point quit;
  QTimer::singleShot(0, [&] {
    QTimer::singleShot(300, [&] {
      quit = std::chrono::steady_clock::now();
      QCoreApplication::quit();
    });
    mrv::LaunchWatch watch;
    uint32_t code = 99;
    mrv::LaunchProcess(command, folder, std::nullopt, code, true, std::nullopt, -1, false,
                       watched ? &watch : nullptr);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - quit)
                        .count();
    std::printf("%u %lld %d\n", code, static_cast<long long>(ms), mrv::ApplicationQuitting());
    std::fflush(stdout);
  });
  return app.exec();
}
