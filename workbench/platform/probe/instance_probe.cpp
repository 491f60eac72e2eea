// A second process for the tests of the instance channel: a well-behaved second start, and
// peers that misbehave. Exit codes: 0 as expected, 3 no connection, 7 no reply, 4 not dropped,
// 5 answered although it should not have been, 6 cannot connect at all, 2 bad use.
#include <grp.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "platform/single_instance.h"

namespace {

int Connect(const std::string& folder) {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::string path = folder + "/socket";
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return -1;
  return fd;
}

// Waits for the other end to close; true when it did within 10 s without sending anything.
bool DroppedWithoutReply(int fd) {
  timeval tv{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  char c;
  return ::recv(fd, &c, 1, 0) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string mode = argv[1], folder = argv[2];
  if (mode == "send") {
    std::vector<mrv::InstanceMessage> messages = {{mrv::kBringToFrontTag, ""}};
    if (argc > 3) messages.push_back(mrv::MakeOpenRequest(argv[3]));
    switch (mrv::SendToRunningInstance(folder, messages, 500, 1000)) {
      case mrv::HandOverResult::Answered:
        return 0;
      case mrv::HandOverResult::NoInstance:
        return 3;
      case mrv::HandOverResult::NoReply:
        return 7;
    }
    return 2;
  }
  if (mode == "stall") {
    // argv[3] connections that never complete a message, held until our input closes.
    const int n = argc > 3 ? std::atoi(argv[3]) : 1;
    std::vector<int> fds;
    for (int i = 0; i < n; ++i) {
      int fd = Connect(folder);
      if (fd < 0) return 6;
      ::send(fd, "MRV", 3, MSG_NOSIGNAL);
      fds.push_back(fd);
    }
    std::cout << "stalled" << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
  }
  if (mode == "guard") {
    // The default folder and the role there; the lock is held until our input closes.
    std::optional<std::string> where = mrv::InstanceFolder();
    if (!where) {
      std::cout << "none" << std::endl;
      return 0;
    }
    mrv::SingleInstance guard(*where);
    const mrv::InstanceRole role = guard.TryAcquire();
    std::cout << (role == mrv::InstanceRole::First    ? "first "
                  : role == mrv::InstanceRole::Second ? "second "
                                                      : "unguarded ")
              << *where << std::endl;
    std::string line;
    std::getline(std::cin, line);
    return 0;
  }
  if (mode == "lock") {
    mrv::SingleInstance guard(folder);
    std::cout << (guard.TryAcquire() == mrv::InstanceRole::First ? "first" : "other") << std::endl;
    std::string line;
    std::getline(std::cin, line);  // hold the lock until the test closes our input
    return 0;
  }
  if (mode == "nobody") {
    if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) return 2;
    mode = "bring";
  }
  int fd = Connect(folder);
  if (fd < 0) return 6;
  std::string bytes;
  if (mode == "bring") {
    bytes = std::string("MRVM\x01\0\0\0\0\0\0\0", 12);
    if (::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) < 0) return 0;
    char reply[12];
    return ::recv(fd, reply, sizeof reply, MSG_WAITALL) == 12 ? 5 : 0;
  }
  if (mode == "garbage") bytes = "GET / HTTP/1.0\r\n\r\n";
  if (mode == "slow") bytes = std::string("MRVM\x01\0", 6);  // half a header, then nothing
  if (mode == "big") bytes = std::string("MRVM\x34\x12\0\0\x01\x00\x10\x00", 12) + "/x";
  if (bytes.empty()) return 2;
  ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
  return DroppedWithoutReply(fd) ? 0 : 4;
}
