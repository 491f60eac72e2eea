#pragma once
// The single-instance guard and the channel from a second start to the running instance.
// The guard is an flock on a lock file held for the life of the first instance (it cannot go
// stale: the kernel drops it with the process); the channel is a Unix-domain socket that only
// the lock holder creates. Both live in a private per-user folder. A second start sends tagged
// messages and waits for each reply, which the first instance sends only after its handler has
// returned, so a request is handled before the second start ends.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace mrv {

/// Asks the running instance to bring its main window to the front (empty payload).
inline constexpr uint32_t kBringToFrontTag = 1;
/// Carries a make-file path to the running instance: the path and a terminating NUL.
inline constexpr uint32_t kOpenRequestTag = 4660;
/// Largest payload a receiver accepts; longer messages are dropped unread.
inline constexpr uint32_t kMaxInstancePayload = 64 * 1024;
/// Connections a first instance holds open at once; more wait in the socket's backlog.
inline constexpr size_t kMaxInstanceConnections = 64;

/// One message between instances.
struct InstanceMessage {
  uint32_t tag = 0;
  std::string payload;
  bool operator==(const InstanceMessage&) const = default;
};

/// The open request for path: tag 4660, payload the path followed by NUL.
InstanceMessage MakeOpenRequest(const std::string& path);
/// The path an open request carries: its payload up to the first NUL.
std::string OpenRequestPath(const std::string& payload);

/// The folder of lock and socket, the first of these that is safe to use: $XDG_RUNTIME_DIR/morvane;
/// "morvane-UID" under the temp folder; "morvane-HOST" under the user's cache folder
/// ($XDG_CACHE_HOME, else ~/.cache, created 0700 when missing). A folder is created 0700 when
/// missing and used only when it is a real folder (not a link) owned by this user with mode
/// 0700; the cache folder that holds the last must be ours (or root's) and writable by nobody
/// else; a folder whose socket path is too long for an address is passed over. nullopt when
/// none is safe: the program then runs without a guard.
std::optional<std::string> InstanceFolder();
/// The same check for a given folder (created when missing): true when it is safe to use.
bool PrepareInstanceFolder(const std::string& folder);

/// How a hand-over ended.
enum class HandOverResult {
  Answered,    ///< every message was answered
  NoInstance,  ///< nobody could be reached: no message was delivered
  NoReply,     ///< the connection broke, or the first reply did not come in time
};

/// Second start: connects to the running instance in folder and sends the messages in order,
/// after each waiting for the reply. The first reply must come within first_reply_ms (a live
/// instance answers at once, however busy; one that is still starting needs a moment); the
/// others may take as long as the first instance's handler does (a whole build). When the
/// lock is held but nobody listens yet, connecting is retried for up to connect_wait_ms.
/// Plain POSIX; needs no application object.
HandOverResult SendToRunningInstance(const std::string& folder,
                                     const std::vector<InstanceMessage>& messages,
                                     int connect_wait_ms = 2000, int first_reply_ms = 60000);

/// What TryAcquire found.
enum class InstanceRole {
  First,      ///< this process holds the lock: it is the running instance
  Second,     ///< another instance holds the lock: hand over and end
  Unguarded,  ///< no usable folder or lock file: run without a guard and without a channel
};

/// Handles one message on the user-interface thread. When it returns the sender gets its reply.
using InstanceHandler = std::function<void(const InstanceMessage&)>;

/// Handles a request of this instance itself (the make file of its own command line) in turn
/// with the messages of second starts that SingleInstance serves: at once when none is being
/// handled, otherwise once those before it have returned. An exception it throws is shown by
/// the general error report. Messages that came meanwhile are served from the event loop.
void HandleOwnRequest(std::function<void()> request);

/// The guard of the first instance and the receiving end of the channel. Lives as long as the
/// first instance runs; destroying it closes the socket and releases the lock.
class SingleInstance {
 public:
  /// folder: where lock and socket are (see InstanceFolder). Takes nothing yet.
  explicit SingleInstance(std::string folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  /// Takes the lock without waiting. First: held until this object is destroyed, and the
  /// socket (a stale one replaced) takes connections from now on; they wait in its backlog
  /// until Listen serves them. Second: another instance holds it. Unguarded: the folder or lock
  /// file cannot be used (see last_error()).
  InstanceRole TryAcquire();
  /// First instance only: serves the socket. Every complete message from a peer of this user
  /// goes to handler on the thread that runs the Qt event loop; bring-to-front requests at
  /// once, every other message one at a time in the order they came (a message that arrives
  /// while such a handler, or a request of HandleOwnRequest, runs waits for it to return).
  /// Connections are served in turn: past
  /// kMaxInstanceConnections the rest wait in the backlog, and none is closed unanswered. A
  /// peer of another user, a message of the wrong form or over kMaxInstancePayload bytes, and a
  /// connection that has not completed its message within message_timeout_ms are dropped
  /// without blocking the loop; when connections wait, one that has sent nothing for
  /// stall_grace_ms makes room. Needs the application object. False when the socket could not
  /// be set up.
  bool Listen(InstanceHandler handler, int message_timeout_ms = 5000, int stall_grace_ms = 200);

  const std::string& folder() const { return folder_; }
  std::string lock_path() const { return folder_ + "/lock"; }
  std::string socket_path() const { return folder_ + "/socket"; }
  /// errno of the last failure of TryAcquire or Listen.
  int last_error() const { return last_error_; }

 private:
  class Server;
  std::string folder_;
  bool OpenSocket();
  int lock_fd_ = -1;
  int listen_fd_ = -1;
  int last_error_ = 0;
  std::unique_ptr<Server> server_;
};

}  // namespace mrv
