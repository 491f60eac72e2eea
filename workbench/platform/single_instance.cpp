#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <pwd.h>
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

namespace {

// The user's cache folder, created 0700 when missing; empty when it is not ours to use: it must
// be a real folder of ours (or root's) that nobody else may write in.
std::string CacheFolder() {
  std::string cache;
  if (const char* x = std::getenv("XDG_CACHE_HOME"); x && x[0] == '/') {
    cache = x;
  } else {
    std::string home;
    if (const char* h = std::getenv("HOME"); h && h[0] == '/') {
      home = h;
    } else if (const passwd* pw = ::getpwuid(::geteuid());
               pw && pw->pw_dir && pw->pw_dir[0] == '/') {
      home = pw->pw_dir;
    }
    if (home.empty()) return {};
    cache = home + "/.cache";
  }
  while (cache.size() > 1 && cache.back() == '/') cache.pop_back();
  // Made private when missing; the folders above it are the user's own business.
  if (::mkdir(cache.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st {};
  if (::lstat(cache.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  if (st.st_uid != ::geteuid() && st.st_uid != 0) return {};
  if ((st.st_mode & (S_IWGRP | S_IWOTH)) != 0) return {};
  return cache;
}

std::string HostName() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') return "localhost";
  std::string host(name);
  for (char& c : host) {
    if (c == '/') c = '_';
  }
  return host;
}

}  // namespace

std::optional<std::string> InstanceFolder() {
  // A folder whose socket path does not fit an address is of no use either.
  auto usable = [](const std::string& folder) {
    sockaddr_un addr;
    return FillAddress(folder + "/socket", addr) && PrepareInstanceFolder(folder);
  };
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime && runtime[0] == '/') {
    std::string folder = std::string(runtime) + "/morvane";
    if (usable(folder)) return folder;
  }
  std::string folder = TempFolder() + "/morvane-" + std::to_string(::geteuid());
  if (usable(folder)) return folder;
  // Both taken (a folder made first by another user): one of ours under the home folder. The
  // host's name keeps two machines that share a home folder apart.
  if (std::string cache = CacheFolder(); !cache.empty()) {
    folder = cache + "/morvane-" + HostName();
    if (usable(folder)) return folder;
  }
  return std::nullopt;
}

HandOverResult SendToRunningInstance(const std::string& folder,
                                     const std::vector<InstanceMessage>& messages,
                                     int connect_wait_ms, int first_reply_ms) {
  sockaddr_un addr;
  if (!FillAddress(folder + "/socket", addr)) return HandOverResult::NoInstance;
  auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(connect_wait_ms);
  int fd = -1;
  while (true) {
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return HandOverResult::NoInstance;
    // A full backlog makes connect wait until the first instance takes us in.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    int err = errno;
    ::close(fd);
    // The running instance may not listen yet: it is still starting.
    bool starting = err == ENOENT || err == ECONNREFUSED || err == EAGAIN || err == EINTR;
    if (!starting || std::chrono::steady_clock::now() >= give_up) return HandOverResult::NoInstance;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  if (!PeerIsUs(fd)) {
    ::close(fd);
    return HandOverResult::NoInstance;
  }
  bool ok = true;
  for (size_t i = 0; ok && i < messages.size(); ++i) {
    const auto& m = messages[i];
    if (m.payload.size() > kMaxInstancePayload) {
      ok = false;
      break;
    }
    ok = SendAll(fd,
                 Header(kMessageMagic, m.tag, static_cast<uint32_t>(m.payload.size())) + m.payload);
    if (ok && i == 0 && first_reply_ms >= 0) {
      pollfd p{fd, POLLIN, 0};
      int r;
      while ((r = ::poll(&p, 1, first_reply_ms)) < 0 && errno == EINTR) {
      }
      ok = r > 0;
    }
    char reply[kHeaderSize];
    ok = ok && RecvAll(fd, reply, sizeof reply) && std::memcmp(reply, kReplyMagic, 4) == 0 &&
         GetU32(reply + 4) == m.tag;
  }
  ::close(fd);
  return ok ? HandOverResult::Answered : HandOverResult::NoReply;
}

// The receiving end: accepts on the UI thread, reads without blocking, and gives each complete
// message to the handler; the reply goes out when the handler has returned. Bring-to-front
// requests are handled as they come; every other message waits until the one before it has
// been handled, so open requests follow each other instead of nesting.
namespace {

// The turn of the requests handled one at a time: the messages of second starts (of every
// server of the process) and the instance's own request, in the order they came.
struct RequestTurn {
  bool busy = false;      ///< a request in turn is being handled
  bool draining = false;  ///< RunWaitingRequests is at work further up the stack
  std::list<std::function<void()>> waiting;
};

RequestTurn& Turn() {
  static RequestTurn turn;
  return turn;
}

// Marks a request in turn as being handled for as long as it lives.
class InTurn {
 public:
  explicit InTurn(bool in_turn) : in_turn_(in_turn) {
    if (in_turn_) Turn().busy = true;
  }
  ~InTurn() {
    if (in_turn_) Turn().busy = false;
  }
  InTurn(const InTurn&) = delete;
  InTurn& operator=(const InTurn&) = delete;

 private:
  bool in_turn_;
};

// The requests that waited, one after the other, as long as none is being handled.
void RunWaitingRequests() {
  RequestTurn& turn = Turn();
  if (turn.draining) return;
  turn.draining = true;
  while (!turn.busy && !turn.waiting.empty()) {
    std::function<void()> next = std::move(turn.waiting.front());
    turn.waiting.pop_front();
    next();
  }
  turn.draining = false;
}

}  // namespace

void HandleOwnRequest(std::function<void()> request) {
  auto run = [request = std::move(request)] {
    InTurn in_turn(true);
    try {
      request();
    } catch (const std::exception& e) {
      ShowErrorReport(e.what());
    }
  };
  RequestTurn& turn = Turn();
  if (turn.busy || !turn.waiting.empty()) {
    turn.waiting.push_back(std::move(run));
    return;
  }
  run();
  // What came meanwhile is served from the event loop, not inside the caller.
  QTimer::singleShot(0, [] { RunWaitingRequests(); });
}

class SingleInstance::Server {
 public:
  Server(int listen_fd, InstanceHandler handler, int timeout_ms, int stall_grace_ms)
      : listen_fd_(listen_fd),
        handler_(std::move(handler)),
        timeout_ms_(timeout_ms),
        stall_grace_ms_(stall_grace_ms) {
    listen_notifier_ = new QSocketNotifier(listen_fd_, QSocketNotifier::Read, &context_);
    QObject::connect(listen_notifier_, &QSocketNotifier::activated, &context_,
                     [this] { Accept(); });
    // Full: the backlog is looked at again a little later, when a stalled peer may go.
    retry_accept_ = new QTimer(&context_);
    retry_accept_->setSingleShot(true);
    QObject::connect(retry_accept_, &QTimer::timeout, &context_,
                     [this] { listen_notifier_->setEnabled(true); });
  }

  ~Server() {
    alive_.reset();
    // The notifiers go before the descriptors they watch.
    const QObjectList children = context_.children();
    qDeleteAll(children);
    for (auto& c : conns_) ::close(c->fd);
  }

 private:
  using Clock = std::chrono::steady_clock;

  struct Conn {
    int fd = -1;
    std::string buf;
    QPointer<QSocketNotifier> notifier;
    QPointer<QTimer> deadline;
    bool dropped = false;
    bool waiting = false;  ///< holds a complete message that waits for its turn
    bool handling = false;
    Clock::time_point idle_since = Clock::now();  ///< since accepted or last answered
  };

  void Accept() {
    while (true) {
      if (conns_.size() >= kMaxInstanceConnections && !MakeRoom()) {
        // The rest wait in the backlog: served as soon as a connection ends.
        listen_notifier_->setEnabled(false);
        retry_accept_->start(stall_grace_ms_);
        return;
      }
      int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd < 0) return;  // EAGAIN: all taken; anything else: try at the next wake-up
      if (!PeerIsUs(fd)) {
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

  // Drops the connection that has not completed a message for the longest time, if that is at
  // least the grace period (a second start sends each message whole at once): a peer that
  // stalls must not keep a waiting second start out.
  bool MakeRoom() {
    std::shared_ptr<Conn> stalled;
    for (const auto& c : conns_) {
      if (c->waiting || c->handling) continue;
      if (!stalled || c->idle_since < stalled->idle_since) stalled = c;
    }
    if (!stalled || Clock::now() - stalled->idle_since < std::chrono::milliseconds(stall_grace_ms_))
      return false;
    Drop(stalled);
    return true;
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
    // A place is free: whoever waits in the backlog comes in.
    if (listen_notifier_) listen_notifier_->setEnabled(true);
  }

  void Read(const std::shared_ptr<Conn>& c) {
    if (c->waiting || c->handling) return;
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
    if (!TakeMessages(c)) return;
    if (eof && !c->waiting) Drop(c);
  }

  // Handles or queues the complete messages of c's buffer. False when the server went away.
  bool TakeMessages(const std::shared_ptr<Conn>& c) {
    while (!c->dropped && !c->waiting && c->buf.size() >= kHeaderSize) {
      uint32_t tag = GetU32(c->buf.data() + 4);
      uint32_t size = GetU32(c->buf.data() + 8);
      if (std::memcmp(c->buf.data(), kMessageMagic, 4) != 0 || size > kMaxInstancePayload) {
        Drop(c);
        return true;
      }
      if (c->buf.size() < kHeaderSize + size) break;
      if (tag != kBringToFrontTag && (Turn().busy || !Turn().waiting.empty())) {
        // Its turn comes when the handler before it has returned; until then it has no deadline
        // and nothing more is read from it.
        c->waiting = true;
        c->notifier->setEnabled(false);
        c->deadline->stop();
        Turn().waiting.push_back([this, alive = std::weak_ptr<bool>(alive_), c] {
          if (alive.expired()) return;
          c->waiting = false;
          if (c->dropped) return;
          // What else it sent meanwhile is read at its next wake-up.
          if (Handle(c) && !c->dropped) TakeMessages(c);
        });
        return true;
      }
      if (!Handle(c)) return false;
    }
    if (!c->dropped && !c->waiting && c->buf.size() >= 4 &&
        std::memcmp(c->buf.data(), kMessageMagic, 4) != 0)
      Drop(c);
    return true;
  }

  // Runs the handler on the message at the front of c's buffer and answers it. The handler may
  // run a nested event loop for as long as a build takes; this connection reads nothing
  // meanwhile and has no deadline, while other connections are served. False when the server
  // went away while the handler ran.
  bool Handle(const std::shared_ptr<Conn>& c) {
    const uint32_t tag = GetU32(c->buf.data() + 4);
    const uint32_t size = GetU32(c->buf.data() + 8);
    InstanceMessage m{tag, c->buf.substr(kHeaderSize, size)};
    c->buf.erase(0, kHeaderSize + size);
    const bool in_turn = tag != kBringToFrontTag;
    c->handling = true;
    c->notifier->setEnabled(false);
    c->deadline->stop();
    std::weak_ptr<bool> alive = alive_;
    InstanceHandler handler = handler_;  // the server may be gone when it returns
    {
      InTurn turn(in_turn);
      try {
        handler(m);
      } catch (const std::exception& e) {
        ShowErrorReport(e.what());
      }
    }
    if (alive.expired()) return false;
    c->handling = false;
    if (!c->dropped) {
      if (SendAll(c->fd, Header(kReplyMagic, m.tag, 0))) {
        c->idle_since = Clock::now();
        c->notifier->setEnabled(true);
        c->deadline->start(timeout_ms_);
      } else {
        Drop(c);
      }
    }
    if (in_turn) RunWaitingRequests();
    return !alive.expired();
  }

  int listen_fd_;
  InstanceHandler handler_;
  int timeout_ms_;
  int stall_grace_ms_;
  QObject context_;
  QSocketNotifier* listen_notifier_ = nullptr;
  QTimer* retry_accept_ = nullptr;
  std::list<std::shared_ptr<Conn>> conns_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

SingleInstance::SingleInstance(std::string folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  server_.reset();
  if (listen_fd_ >= 0) {
    ::close(listen_fd_);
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
  // Second starts that come while this instance is still starting wait in the backlog.
  OpenSocket();
  return InstanceRole::First;
}

bool SingleInstance::OpenSocket() {
  if (listen_fd_ >= 0) return true;
  sockaddr_un addr;
  if (!FillAddress(socket_path(), addr)) {
    last_error_ = errno;
    return false;
  }
  // Only the lock holder gets here, so whatever is at the socket path is stale.
  ::unlink(socket_path().c_str());
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::listen(fd, SOMAXCONN) != 0) {
    last_error_ = errno;
    if (fd >= 0) ::close(fd);
    return false;
  }
  listen_fd_ = fd;
  return true;
}

bool SingleInstance::Listen(InstanceHandler handler, int message_timeout_ms, int stall_grace_ms) {
  if (lock_fd_ < 0) {
    last_error_ = ENOLCK;
    return false;
  }
  if (server_) return true;
  if (!OpenSocket()) return false;
  server_ =
      std::make_unique<Server>(listen_fd_, std::move(handler), message_timeout_ms, stall_grace_ms);
  return true;
}

}  // namespace mrv
