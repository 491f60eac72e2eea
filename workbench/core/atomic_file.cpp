#include "core/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <random>

namespace mrv {

namespace {

// A temporary file is the target's name, ".tmp" and eight hex digits.
constexpr char kTempMark[] = ".tmp";
constexpr size_t kTempDigits = 8;

std::string FolderOf(const std::string& path) {
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, std::string_view bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) {
      errno = EIO;
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

bool IsTempOf(const std::string& entry, const std::string& name) {
  const size_t mark = name.size() + sizeof kTempMark - 1;
  if (entry.size() != mark + kTempDigits || entry.compare(0, name.size(), name) != 0 ||
      entry.compare(name.size(), sizeof kTempMark - 1, kTempMark) != 0)
    return false;
  for (size_t i = mark; i < entry.size(); ++i) {
    const char c = entry[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  }
  return true;
}

// Removes temporary files of this target that a killed writer left. A live writer holds an
// flock on its temporary file for as long as the file has a name, so a file whose lock can be
// taken belongs to nobody any more. A writer that finds its fresh file unlinked under it
// (taken in the instant between its open and its lock) starts again with another name.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  const int dfd = ::dirfd(dir);
  while (const dirent* e = ::readdir(dir)) {
    const std::string entry = e->d_name;
    if (!IsTempOf(entry, name)) continue;
    int fd = ::openat(dfd, entry.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) continue;
    struct stat held {
    }, now{};
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 && S_ISREG(held.st_mode) &&
        held.st_nlink > 0 && ::fstatat(dfd, entry.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 &&
        now.st_dev == held.st_dev && now.st_ino == held.st_ino)
      ::unlinkat(dfd, entry.c_str(), 0);
    ::close(fd);
  }
  ::closedir(dir);
}

// Where a write of path lands: a symbolic link is followed to the file it names (which need not
// exist yet), so that the link stays a link.
std::string FollowLinks(std::string path) {
  for (int hop = 0; hop < 40; ++hop) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
    std::string target(PATH_MAX, '\0');
    ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
    if (n <= 0 || static_cast<size_t>(n) >= target.size()) return path;
    target.resize(static_cast<size_t>(n));
    path = target[0] == '/' ? target : FolderOf(path) + "/" + target;
  }
  return path;
}

// A fresh temporary name for the target.
std::string TempName(const std::string& target, std::random_device& rd) {
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, "%s%08x", kTempMark, static_cast<unsigned>(rd()));
  return target + suffix;
}

}  // namespace

bool WriteFileAtomic(const std::string& path, std::string_view bytes) {
  return WriteFileAtomic(path, std::vector<std::string_view>{bytes});
}

bool WriteFileAtomic(const std::string& path, const std::vector<std::string_view>& pieces) {
  const std::string target = FollowLinks(path);
  const std::string folder = FolderOf(target);
  struct stat old {};
  bool had_old = ::stat(target.c_str(), &old) == 0;
  RemoveStaleTemporaries(folder, NameOf(target));

  std::random_device rd;
  std::string tmp;  // the temporary file's name once it has one
  // An unnamed file first: a writer killed before the rename leaves nothing behind. It gets a
  // name only once its data is synced, for the instant before the rename.
  int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
  const bool unnamed = fd >= 0;
  if (!unnamed && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL && errno != ENOENT)
    return false;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    tmp = TempName(target, rd);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
      if (errno != EEXIST) return false;
      continue;
    }
    struct stat st {};
    if (::flock(fd, LOCK_EX) != 0 || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
      ::close(fd);  // removed as stale before the lock was ours: take another name
      fd = -1;
    }
  }
  if (fd < 0) return false;

  auto fail = [&](int err) {
    if (fd >= 0) ::close(fd);
    if (!tmp.empty()) ::unlink(tmp.c_str());
    errno = err;
    return false;
  };

  if (unnamed && ::flock(fd, LOCK_EX) != 0) return fail(errno);
  if (had_old && ::fchmod(fd, old.st_mode & 07777) != 0) return fail(errno);
  for (std::string_view bytes : pieces) {
    if (!WriteAll(fd, bytes)) return fail(errno);
  }
  if (::fsync(fd) != 0) return fail(errno);
  if (unnamed) {
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    for (int attempt = 0; attempt < 100 && tmp.empty(); ++attempt) {
      std::string name = TempName(target, rd);
      if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
        tmp = name;
      else if (errno != EEXIST)
        return fail(errno);
    }
    if (tmp.empty()) return fail(EEXIST);
  }
  // A second descriptor keeps the lock until the rename is done, so that the name is never
  // taken for a stale one, while the close of the first still reports a late write error.
  const int keep = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
  if (keep < 0) return fail(errno);
  int rc = ::close(fd);
  fd = keep;
  if (rc != 0) return fail(errno);
  if (::rename(tmp.c_str(), target.c_str()) != 0) return fail(errno);
  tmp.clear();
  ::close(fd);

  int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd >= 0) {
    ::fsync(dfd);  // Best effort: the new file is in place either way.
    ::close(dfd);
  }
  return true;
}

bool ReadWholeFile(const std::string& path, std::string& out) {
  out.clear();
  // Opened without waiting: a named pipe at the path must not hang the reader until some
  // writer comes. Only regular files (and folders, whose read fails as ever) are read.
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode))) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Read straight into the string, sized by the file's length (a file that grows meanwhile is
  // read on to its end).
  size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
  out.resize(size + 1);
  size_t done = 0;
  for (;;) {
    if (done == out.size()) out.resize(out.size() + std::max<size_t>(65536, out.size() / 2));
    ssize_t n = ::read(fd, out.data() + done, out.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      out.clear();
      errno = err;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  ::close(fd);
  out.resize(done);
  return true;
}

}  // namespace mrv
