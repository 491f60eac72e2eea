#include "platform/single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <list>
#include <thread>

#include "core/mrv_error.h"
#include "platform/dialog_service.h"
#include "platform/temp_file.h"

namespace mrv {

namespace {

// Message: "MRVM", tag, payload length (both 32-bit, low byte first), payload.
// Reply: "MRVR", the tag answered, 0.
constexpr char kMessageMagic[4] = {'M', 'R', 'V', 'M'};
constexpr char kReplyMagic[4] = {'M', 'R', 'V', 'R'};
constexpr size_t kHeaderSize = 12;
// A second start talks to one instance; more open connections than this are not its.
constexpr size_t kMaxConnections = 16;

void PutU32(std::string& out, uint32_t v) {
  for (int b = 0; b < 4; ++b) out += static_cast<char>((v >> (8 * b)) & 0xFF);
}

uint32_t GetU32(const char* p) {
  uint32_t v = 0;
  for (int b = 3; b >= 0; --b) v = v * 256 + static_cast<unsigned char>(p[b]);
  return v;
}

std::string Header(const char magic[4], uint32_t tag, uint32_t n) {
  std::string h(magic, 4);
  PutU32(h, tag);
  PutU32(h, n);
  return h;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) {
    errno = ENAMETOOLONG;
    return false;
  }
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

bool PeerIsUs(int fd) {
  ucred cred{};
  socklen_t len = sizeof cred;
  return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 && cred.uid == ::geteuid();
}

bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

bool RecvAll(int fd, char* buf, size_t size) {
  size_t done = 0;
  while (done < size) {
    ssize_t n = ::recv(fd, buf + done, size - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

InstanceMessage MakeOpenRequest(const std::string& path) { return {kOpenRequestTag, path + '\0'}; }

std::string OpenRequestPath(const std::string& payload) {
  return payload.substr(0, payload.find('\0'));
}

bool PrepareInstanceFolder(const std::string& folder) {
  if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
  // Our own folder with a looser mode (a umask at creation, a hand-made folder) is tightened.
  if (ok && (st.st_mode & 07777) != 0700) ok = ::fchmod(fd, 0700) == 0;
  ::close(fd);
  if (!ok) errno = EPERM;
  return ok;
}

std::optional<std::string> InstanceFolder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string folder = std::string(runtime) + "/morvane";
    if (PrepareInstanceFolder(folder)) return folder;
  }
  std::string folder = TempFolder() + "/morvane-" + std::to_string(::geteuid());
  if (PrepareInstanceFolder(folder)) return folder;
  return std::nullopt;
}

bool SendToRunningInstance(const std::string& folder, const std::vector<InstanceMessage>& messages,
                           int connect_wait_ms) {
  sockaddr_un addr;
  if (!FillAddress(folder + "/socket", addr)) return false;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_wait_ms);
  int fd = -1;
  while (true) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    int err = errno;
    ::close(fd);
    // The running instance may not listen yet: it is still starting.
    bool starting = err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR;
    if (!starting || std::chrono::steady_clock::now() >= give_up) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  bool ok = PeerIsUs(fd);
  for (size_t i = 0; ok && i < messages.size(); ++i) {
    const auto& m = messages[i];
    if (m.payload.size() > kMaxInstancePayload) {
      ok = false;
      break;
    }
    ok = SendAll(fd,
                 Header(kMessageMagic, m.tag, static_cast<uint32_t>(m.payload.size())) + m.payload);
    char reply[kHeaderSize];
    ok = ok && RecvAll(fd, reply, sizeof reply) && std::memcmp(reply, kReplyMagic, 4) == 0 &&
         GetU32(reply + 4) == m.tag;
  }
  ::close(fd);
  return ok;
}

// The receiving end: accepts on the UI thread, reads without blocking, and gives each complete
// message to the handler; the reply goes out when the handler has returned.
class SingleInstance::Server {
 public:
  Server(int listen_fd, InstanceHandler handler, int timeout_ms)
      : listen_fd_(listen_fd), handler_(std::move(handler)), timeout_ms_(timeout_ms) {
    listen_notifier_ = new QSocketNotifier(listen_fd_, QSocketNotifier::Read, &context_);
    QObject::connect(listen_notifier_, &QSocketNotifier::activated, &context_,
                     [this] { Accept(); });
  }

  ~Server() {
    alive_.reset();
    // The notifiers go before the descriptors they watch.
    const QObjectList children = context_.children();
    qDeleteAll(children);
    for (auto& c : conns_) ::close(c->fd);
    ::close(listen_fd_);
  }

 private:
  struct Conn {
    int fd = -1;
    std::string buf;
    QPointer<QSocketNotifier> notifier;
    QPointer<QTimer> deadline;
    bool dropped = false;
  };

  void Accept() {
    while (true) {
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // EAGAIN: all taken; anything else: try at the next wake-up
      if (!PeerIsUs(fd) || conns_.size() >= kMaxConnections) {
        ::close(fd);
        continue;
      }
      auto c = std::make_shared<Conn>();
      c->fd = fd;
      c->notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &context_);
      c->deadline = new QTimer(&context_);
      c->deadline->setSingleShot(true);
      std::weak_ptr<Conn> weak = c;
      QObject::connect(c->notifier, &QSocketNotifier::activated, &context_, [this, weak] {
        if (auto conn = weak.lock()) Read(conn);
      });
      QObject::connect(c->deadline, &QTimer::timeout, &context_, [this, weak] {
        if (auto conn = weak.lock()) Drop(conn);
      });
      c->deadline->start(timeout_ms_);
      conns_.push_back(std::move(c));
    }
  }

  void Drop(const std::shared_ptr<Conn>& c) {
    if (c->dropped) return;
    c->dropped = true;
    if (c->notifier) {
      c->notifier->setEnabled(false);
      c->notifier->deleteLater();
    }
    if (c->deadline) {
      c->deadline->stop();
      c->deadline->deleteLater();
    }
    ::close(c->fd);
    conns_.remove(c);
  }

  void Read(const std::shared_ptr<Conn>& c) {
    bool eof = false;
    char chunk[4096];
    while (true) {
      ssize_t n = ::recv(c->fd, chunk, sizeof chunk, MSG_DONTWAIT);
      if (n > 0) {
        c->buf.append(chunk, static_cast<size_t>(n));
        if (c->buf.size() > kHeaderSize + kMaxInstancePayload) break;  // judged below
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      eof = true;  // end of the stream, or an error that ends it
      break;
    }
    while (!c->dropped && c->buf.size() >= kHeaderSize) {
      uint32_t tag = GetU32(c->buf.data() + 4);
      uint32_t size = GetU32(c->buf.data() + 8);
      if (std::memcmp(c->buf.data(), kMessageMagic, 4) != 0 || size > kMaxInstancePayload) {
        Drop(c);
        return;
      }
      if (c->buf.size() < kHeaderSize + size) break;
      InstanceMessage m{tag, c->buf.substr(kHeaderSize, size)};
      c->buf.erase(0, kHeaderSize + size);
      if (!Handle(c, m)) return;  // the server went away while the handler ran
    }
    if (!c->dropped && c->buf.size() >= 4 && std::memcmp(c->buf.data(), kMessageMagic, 4) != 0)
      Drop(c);
    if (eof) Drop(c);
  }

  // The handler may run a nested event loop for as long as a build takes; this connection
  // reads nothing meanwhile and has no deadline, while other connections are served.
  bool Handle(const std::shared_ptr<Conn>& c, const InstanceMessage& m) {
    c->notifier->setEnabled(false);
    c->deadline->stop();
    std::weak_ptr<bool> alive = alive_;
    InstanceHandler handler = handler_;  // the server may be gone when it returns
    try {
      handler(m);
    } catch (const std::exception& e) {
      ShowErrorReport(e.what());
    }
    if (alive.expired()) return false;
    if (c->dropped) return true;
    if (!SendAll(c->fd, Header(kReplyMagic, m.tag, 0))) {
      Drop(c);
      return true;
    }
    c->notifier->setEnabled(true);
    c->deadline->start(timeout_ms_);
    return true;
  }

  int listen_fd_;
  InstanceHandler handler_;
  int timeout_ms_;
  QObject context_;
  QSocketNotifier* listen_notifier_ = nullptr;
  std::list<std::shared_ptr<Conn>> conns_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

SingleInstance::SingleInstance(std::string folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  if (server_) {
    server_.reset();
    ::unlink(socket_path().c_str());
  }
  if (lock_fd_ >= 0) ::close(lock_fd_);
}

InstanceRole SingleInstance::TryAcquire() {
  if (lock_fd_ >= 0) return InstanceRole::First;
  if (!PrepareInstanceFolder(folder_)) {
    last_error_ = errno;
    return InstanceRole::Unguarded;
  }
  // Close-on-exec, so no started program inherits the lock and outlives us holding it.
  int fd = ::open(lock_path().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    last_error_ = errno;
    return InstanceRole::Unguarded;
  }
  while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    last_error_ = errno;
    ::close(fd);
    return errno == EWOULDBLOCK ? InstanceRole::Second : InstanceRole::Unguarded;
  }
  lock_fd_ = fd;
  return InstanceRole::First;
}

bool SingleInstance::Listen(InstanceHandler handler, int message_timeout_ms) {
  if (lock_fd_ < 0) {
    last_error_ = ENOLCK;
    return false;
  }
  if (server_) return true;
  sockaddr_un addr;
  if (!FillAddress(socket_path(), addr)) {
    last_error_ = errno;
    return false;
  }
  // Only the lock holder gets here, so whatever is at the socket path is stale.
  ::unlink(socket_path().c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, 8) != 0) {
    last_error_ = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  server_ = std::make_unique<Server>(fd, std::move(handler), message_timeout_ms);
  return true;
}

}  // namespace mrv
