#include "runhost/driver.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/quoting.h"
#include "core/spawn.h"

namespace mrv {

namespace {

constexpr char kBanner[] =
    "Runhost Driver  Version 1.00\n"
    "Fenwarde: runs one command and relays its output\n"
    "\n";

bool IsSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Writes every byte; waits while a non-blocking descriptor is full. False when the descriptor
// is no longer usable (reader gone, descriptor closed).
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    ssize_t n = write(fd, data, size);
    if (n > 0) {
      data += n;
      size -= static_cast<size_t>(n);
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else if (n < 0 && errno == EAGAIN) {
      pollfd p{fd, POLLOUT, 0};
      poll(&p, 1, -1);
    } else {
      return false;
    }
  }
  return true;
}

}  // namespace

long ReadNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && IsSpace(text[i])) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  long value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    int digit = text[i] - '0';
    if (negative) {
      value = value < (LONG_MIN + digit) / 10 ? LONG_MIN : value * 10 - digit;
    } else {
      value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    }
  }
  return value;
}

DriverArgs ReadDriverArgs(int argc, const char* const* argv) {
  DriverArgs args;
  if (argc < 2 || !argv[1]) return args;
  args.has_command = true;
  args.command = argv[1];
  if (argc >= 3 && argv[2]) args.flags = ReadNumber(argv[2]);
  if (argc >= 4 && argv[3]) {
    if (args.flags & kRelayToWindow) {
      long fd = ReadNumber(argv[3]);
      if (fd > 0 && fd <= INT_MAX) args.relay_fd = static_cast<int>(fd);
    } else {
      args.output_file = argv[3];
    }
  }
  return args;
}

bool IsNullDevice(int fd) {
  struct stat own, null_device;
  return fstat(fd, &own) == 0 && stat("/dev/null", &null_device) == 0 &&
         own.st_dev == null_device.st_dev && own.st_ino == null_device.st_ino;
}

Relay::Relay(int file_fd, int relay_fd) : file_fd_(file_fd), relay_fd_(relay_fd) {
  if (relay_fd_ >= 0) {
    // A number that names no open descriptor is no relay, whatever the driver opens later
    // under that number.
    int flags = fcntl(relay_fd_, F_GETFD);
    if (flags >= 0) {
      fcntl(relay_fd_, F_SETFD, flags | FD_CLOEXEC);
    } else {
      relay_fd_ = -1;
    }
  }
}

void Relay::relayText(std::string_view text) {
  if (text.empty()) return;
  if (!console_echo_off_) WriteAll(1, text.data(), text.size());
  // Piecewise through a fixed buffer: the driver's memory does not grow with a long text.
  char out[4096];
  for (size_t off = 0; off < text.size() && (file_fd_ >= 0 || relay_fd_ >= 0);) {
    size_t take = std::min(text.size() - off, sizeof out);
    const char* src = text.data() + off;
    off += take;
    size_t n = take;
    if (std::memchr(src, '\r', take)) {
      n = 0;
      for (size_t i = 0; i < take; ++i)
        if (src[i] != '\r') out[n++] = src[i];
      src = out;
    }
    if (file_fd_ >= 0) WriteAll(file_fd_, src, n);
    if (relay_fd_ >= 0) {
      if (src != out) std::memcpy(out, src, n);
      for (char* p = out; (p = static_cast<char*>(std::memchr(p, '\n', out + n - p))); ++p)
        *p = '\r';
      if (!WriteAll(relay_fd_, out, n)) relay_fd_ = -1;
    }
  }
}

int runCaptured(Relay& relay, const std::string& command) {
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) return -1;
  if (IsNullDevice(1)) relay.SetConsoleEchoOff();

  std::vector<std::string> argv = SplitCommandLine(command);
  ProgramLookup program =
      argv.empty() ? ProgramLookup{"", ENOENT} : FindProgram(argv[0], "", std::getenv("PATH"));
  SpawnResult child{-1, program.error};
  if (program.error == 0) {
    SpawnRequest req;
    req.program = program.path;
    req.argv = std::move(argv);
    req.stdout_fd = req.stderr_fd = pipe_fds[1];
    child = Spawn(req);
  }
  bool closed = close(pipe_fds[1]) == 0;
  if (child.pid <= 0) {
    close(pipe_fds[0]);
    return -1;
  }

  char buffer[256];
  for (;;) {
    ssize_t n = read(pipe_fds[0], buffer, 250);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    relay.relayText(std::string_view(buffer, static_cast<size_t>(n)));
  }
  if (close(pipe_fds[0]) != 0) closed = false;
  int code = WaitForChild(child.pid);
  return closed ? code : -1;
}

int RunDriver(int argc, const char* const* argv) {
  DriverArgs args = ReadDriverArgs(argc, argv);
  if (!args.has_command) return -2;
  int file_fd = -1;
  if (args.output_file) {
    file_fd = open(args.output_file->c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (file_fd < 0) return -2;
  }
  // A relay reader that has gone must not end the driver: its writes fail with EPIPE instead.
  // Started programs get the default disposition back.
  signal(SIGPIPE, SIG_IGN);
  Relay relay(file_fd, args.relay_fd);

  if (!(args.flags & kNoBanner)) relay.relayText(kBanner);
  if (!(args.flags & kNoCommandEcho)) {
    std::vector<char> folder(PATH_MAX + 1, '\0');
    relay.relayText(getcwd(folder.data(), folder.size()) ? folder.data() : "");
    relay.relayText(">");
    relay.relayText(args.command);
    relay.relayText("\n");
  }
  int result = runCaptured(relay, args.command);
  if (!(args.flags & kNoExitLine)) {
    char line[40];
    int n = std::snprintf(line, sizeof line, "\n(ExitCode = %d)\n", result);
    relay.relayText(std::string_view(line, static_cast<size_t>(n)));
  }
  if (file_fd >= 0) close(file_fd);
  return result;
}

}  // namespace mrv
