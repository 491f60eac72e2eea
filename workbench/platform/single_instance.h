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

/// The folder of lock and socket: $XDG_RUNTIME_DIR/morvane, or when that is unset or unusable
/// "morvane-UID" under the temp folder. Created 0700 when missing; used only when it is a real
/// folder (not a link) owned by this user with mode 0700. nullopt when neither is usable.
std::optional<std::string> InstanceFolder();
/// The same check for a given folder (created when missing): true when it is safe to use.
bool PrepareInstanceFolder(const std::string& folder);

/// Second start: connects to the running instance in folder and sends the messages in order,
/// after each waiting for the reply, however long the first instance takes to handle it.
/// When the lock is held but nobody listens yet, connecting is retried for up to
/// connect_wait_ms. False when no connection could be made or it broke before every reply
/// came: the caller then ends silently. Plain POSIX; needs no application object.
bool SendToRunningInstance(const std::string& folder, const std::vector<InstanceMessage>& messages,
                           int connect_wait_ms = 2000);

/// What TryAcquire found.
enum class InstanceRole {
  First,      ///< this process holds the lock: it is the running instance
  Second,     ///< another instance holds the lock: hand over and end
  Unguarded,  ///< no usable folder or lock file: run without a guard and without a channel
};

/// Handles one message on the user-interface thread. When it returns the sender gets its reply.
using InstanceHandler = std::function<void(const InstanceMessage&)>;

/// The guard of the first instance and the receiving end of the channel. Lives as long as the
/// first instance runs; destroying it closes the socket and releases the lock.
class SingleInstance {
 public:
  /// folder: where lock and socket are (see InstanceFolder). Takes nothing yet.
  explicit SingleInstance(std::string folder);
  ~SingleInstance();
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;

  /// Takes the lock without waiting. First: held until this object is destroyed. Second:
  /// another instance holds it. Unguarded: the folder or lock file cannot be used (see
  /// last_error()).
  InstanceRole TryAcquire();
  /// First instance only: removes a stale socket and listens on the socket; every complete
  /// message from a peer of this user goes to handler on the thread that runs the Qt event loop.
  /// A peer of another user, a message of the wrong form or over kMaxInstancePayload bytes, and
  /// a connection that has not completed its message within message_timeout_ms are dropped
  /// without blocking the loop. Needs the application object. False when the socket cannot be
  /// set up.
  bool Listen(InstanceHandler handler, int message_timeout_ms = 5000);

  const std::string& folder() const { return folder_; }
  std::string lock_path() const { return folder_ + "/lock"; }
  std::string socket_path() const { return folder_ + "/socket"; }
  /// errno of the last failure of TryAcquire or Listen.
  int last_error() const { return last_error_; }

 private:
  class Server;
  std::string folder_;
  int lock_fd_ = -1;
  int last_error_ = 0;
  std::unique_ptr<Server> server_;
};

}  // namespace mrv
