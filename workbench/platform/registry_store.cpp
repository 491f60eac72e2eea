/*
 * Keeps registry-like keys and values in a REGEDIT4 text file that several processes may use at
 * once. Reads go through Load, which parses the file again only when its stamp has changed. A
 * single change goes through Modify, which takes the lock, rereads the file, changes a copy and
 * replaces the file. Between BeginUpdate and CommitUpdate, changes gather in doc_ under one lock
 * and FinishUpdate writes them together. Key paths start from current_, which OpenKey sets and
 * CloseKey empties, unless they begin with a backslash.
 */
#include "platform/registry_store.h"

#include <fcntl.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <thread>
#include <utility>

#include "core/atomic_file.h"
#include "core/mrv_error.h"

namespace mrv {

namespace {

const char kRoot[] = "HKEY_CURRENT_USER";
// A settings file is a few kilobytes; anything far larger is not ours to load or rewrite.
constexpr off_t kMaxFileSize = 16 * 1024 * 1024;
// A writer holds the lock for one file replacement; waiting longer means something is wrong.
constexpr auto kLockPatience = std::chrono::seconds(5);

std::string& OverridePath() {
  static std::string path;
  return path;
}

// The tail brings the closing quote and is converted to the current code page; name is added as it
// is.
std::string Message(const std::string& name, const char* utf8_tail) {
  return "'" + name + CodePage::Current().FromUtf8(utf8_tail);
}

[[noreturn]] void ThrowType(const std::string& name) {
  throw MrvError(Message(name, "' のデータ型が不正です"));
}
[[noreturn]] void ThrowRead(const std::string& name) {
  throw MrvError(Message(name, "' の取得に失敗しました"));
}
[[noreturn]] void ThrowWrite(const std::string& name) {
  throw MrvError(Message(name, "' の設定に失敗しました"));
}

bool IsBlankText(const std::string& s) {
  return s.find_first_not_of(" \t\r\n") == std::string::npos;
}

// Creates the missing folders above path (0700, as a private configuration folder should be).
bool MakeParents(const std::string& path) {
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    std::string folder = path.substr(0, slash);
    // EEXIST is also reported for a plain file of that name; the caller then fails when it opens
    // the lock file below it.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  return true;
}

// The signal that ends a lock wait at its deadline; its handler does nothing, the interrupted
// flock returns EINTR.
int WakeSignal() {
  static const int signo = [] {
    struct sigaction sa {};
    // Without a handler the default action of this signal would end the process. The handler is
    // process-wide and is installed once, on first use.
    sa.sa_handler = [](int) {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no SA_RESTART: the wait must end
    const int s = SIGRTMIN + 7;
    ::sigaction(s, &sa, nullptr);
    return s;
  }();
  return signo;
}

// An exclusive flock on the lock file beside the store: its descriptor, or -1 when it cannot
// be had within kLockPatience. The wait is a blocking flock, in the kernel's queue, so a writer
// gets the lock as soon as it is free; a timer of this thread interrupts it at the deadline
// (and every 50 ms after it, in case the first signal came before the wait began).
int AcquireLock(const std::string& path) {
  // O_CLOEXEC keeps a program started meanwhile from inheriting the descriptor and with it the
  // lock, which lasts until the last copy is closed. O_NOFOLLOW makes the open fail if the lock
  // file is a symbolic link.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return -1;
  // The usual case, a free lock, is settled here without a timer or any change to the signal mask.
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
  if (errno != EWOULDBLOCK) {
    ::close(fd);
    return -1;
  }
  const int signo = WakeSignal();
  sigset_t wake, old_mask;
  // The calling thread may have the signal blocked, in which case it would never interrupt the
  // wait; the old mask is put back at the end.
  sigemptyset(&wake);
  sigaddset(&wake, signo);
  ::pthread_sigmask(SIG_UNBLOCK, &wake, &old_mask);
  sigevent ev{};
  // The signal must go to this very thread, since a signal handled by another one would not
  // interrupt this flock.
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = signo;
  ev._sigev_un._tid = static_cast<pid_t>(::syscall(SYS_gettid));
  timer_t timer{};
  const bool timed = ::timer_create(CLOCK_MONOTONIC, &ev, &timer) == 0;
  if (timed) {
    itimerspec when{};
    when.it_value.tv_sec = std::chrono::duration_cast<std::chrono::seconds>(kLockPatience).count();
    when.it_interval.tv_nsec = 50 * 1000 * 1000;
    ::timer_settime(timer, 0, &when, nullptr);
  }
  const auto give_up = std::chrono::steady_clock::now() + kLockPatience;
  bool locked = false;
  for (;;) {
    if (!timed) {  // no timer to be had: a short poll instead
      locked = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      if (locked || errno != EWOULDBLOCK || std::chrono::steady_clock::now() > give_up) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      continue;
    }
    locked = ::flock(fd, LOCK_EX) == 0;
    // EINTR before the deadline came from some other signal, so the wait starts again.
    if (locked || errno != EINTR || std::chrono::steady_clock::now() >= give_up) break;
  }
  if (timed) ::timer_delete(timer);  // a signal already sent is taken while still unblocked
  ::pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  if (!locked) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A store file that is a link to elsewhere is replaced where it lies, keeping the link.
std::string WriteTarget(const std::string& path) {
  // realpath fails while the file does not exist yet, and path is then used as given. Resolving
  // links first also gives every path to the same store the same lock file.
  std::string target = path;
  if (char* real = ::realpath(path.c_str(), nullptr)) {
    target = real;
    std::free(real);
  }
  return target;
}

RegDataType TypeOf(uint32_t type) {
  switch (type) {
    case kRegSz:
      return RegDataType::String;
    case kRegExpandSz:
      return RegDataType::ExpandString;
    case kRegDword:
      return RegDataType::Integer;
    case kRegBinary:
      return RegDataType::Binary;
    default:
      return RegDataType::Unknown;
  }
}

}  // namespace

std::string RegistryStore::DefaultPath() {
  if (!OverridePath().empty()) return OverridePath();
  std::string base;
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  // A relative XDG_CONFIG_HOME is ignored. With HOME=/home/u and no XDG_CONFIG_HOME the result is
  // /home/u/.config/Fenwarde/Morvane.reg.
  if (xdg && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
      const passwd* pw = ::getpwuid(::getuid());
      home = pw && pw->pw_dir ? pw->pw_dir : "/";
    }
    base = std::string(home) + "/.config";
  }
  return base + "/Fenwarde/Morvane.reg";
}

void RegistryStore::OverrideDefaultPath(const std::string& path) { OverridePath() = path; }

RegistryStore::RegistryStore() : RegistryStore(DefaultPath()) {}

RegistryStore::RegistryStore(std::string file_path) : path_(std::move(file_path)) {}

const RegeditFile& RegistryStore::Load() {
  struct stat st {};
  Stamp now;
  if (::stat(path_.c_str(), &st) == 0) {
    // Device and inode are part of the stamp so that a file put in place of the old one is noticed
    // even if size and time agree.
    now = {st.st_dev, st.st_ino, st.st_size,
           static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
  } else if (errno != ENOENT) {
    now.size = -2;  // there but not readable
  }
  if (update_depth_ > 0 && loaded_) return doc_;  // the update's copy, with its pending changes
  if (loaded_ && now == stamp_) return doc_;
  // The stamp was taken before the bytes are read: if a write falls in between, the older stamp
  // stays here and the next Load reads again.
  stamp_ = now;
  loaded_ = true;
  doc_ = RegeditFile(CodePage::Current());
  readable_ = writable_ = true;
  if (now.size == -1) return doc_;  // no file yet: empty and writable
  std::string bytes;
  // The size is tested first because st holds only zeros when stat failed. Folders, pipes and
  // other special files are turned away before anything tries to read them.
  if (now.size < 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxFileSize ||
      !ReadWholeFile(path_, bytes)) {
    readable_ = writable_ = false;
    return doc_;
  }
  doc_ = RegeditFile::Parse(bytes, CodePage::Current());
  // Text without the header can be read but not rewritten, so a foreign file is not destroyed. A
  // file that is blank apart from a byte order mark has nothing to lose and may be written.
  writable_ =
      doc_.has_header() || IsBlankText(bytes.substr(bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0));
  return doc_;
}

// change reports None when nothing needs writing, which counts as success, Done when the file must
// be replaced, and Refused when the change cannot be made.
template <typename F>
bool RegistryStore::Modify(F&& change) {
  if (update_depth_ > 0) {
    // Inside an update: the change goes to the copy read under the lock, written at commit.
    if (!update_ok_) return false;
    // The change acts on doc_ directly, so later reads in the same update see it; a refused one
    // does not undo those before it.
    Change c = change(doc_);
    if (c == Change::Refused) return false;
    update_dirty_ = update_dirty_ || c == Change::Done;
    return true;
  }
  if (!MakeParents(path_)) return false;
  std::string target = WriteTarget(path_);
  // The lock is a file of its own because the store is replaced on writing, and a lock on the
  // store would stay with the replaced file.
  int lock = AcquireLock(target + ".lock");
  if (lock < 0) return false;
  loaded_ = false;  // another instance may have written since our last read
  // A copy, so that a refused change or a failed write leaves no trace in doc_.
  RegeditFile next = Load();
  bool ok = readable_ && writable_;
  Change c = ok ? change(next) : Change::Refused;
  if (c == Change::Refused) {
    ok = false;
  } else if (c == Change::Done) {
    ok = WriteFileAtomic(target, next.Write());
    // Reading back under the lock makes doc_ and its stamp match the file just written.
    loaded_ = false;
    Load();
  }
  ::close(lock);
  return ok;
}

// Updates nest, and only the outermost call takes the lock. A failure is not reported here: it
// leaves update_ok_ false, and each later change is then refused by Modify.
void RegistryStore::BeginUpdate() {
  if (update_depth_++ > 0) return;
  update_dirty_ = false;
  update_name_.clear();
  update_ok_ = MakeParents(path_);
  update_lock_ = update_ok_ ? AcquireLock(WriteTarget(path_) + ".lock") : -1;
  update_ok_ = update_lock_ >= 0;
  loaded_ = false;
  // This reads the file even without the lock, so that reads work during a failed update; from
  // here on Load returns this copy and ignores the stamp.
  Load();
  update_ok_ = update_ok_ && readable_ && writable_;
}

// Inner levels only count down and return true. The outermost one writes if something changed, and
// closes the descriptor only afterwards, as that releases the lock.
bool RegistryStore::FinishUpdate() {
  if (update_depth_ == 0 || --update_depth_ > 0) return true;
  bool ok = true;
  if (update_ok_ && update_dirty_) ok = WriteFileAtomic(WriteTarget(path_), doc_.Write());
  if (update_lock_ >= 0) ::close(update_lock_);
  update_lock_ = -1;
  loaded_ = false;  // what is read from now on is the file
  return ok;
}

// A failed write concerns the whole update, so the error names the first value that was set in it.
void RegistryStore::CommitUpdate() {
  std::string name = update_name_;
  if (!FinishUpdate()) ThrowWrite(name);
}

// The lock and the depth are taken out of o, so that its destructor neither writes the file nor
// closes a descriptor that now belongs here.
RegistryStore::RegistryStore(RegistryStore&& o) noexcept
    : path_(std::move(o.path_)),
      current_(std::move(o.current_)),
      update_depth_(std::exchange(o.update_depth_, 0)),
      update_lock_(std::exchange(o.update_lock_, -1)),
      update_ok_(o.update_ok_),
      update_dirty_(o.update_dirty_),
      update_name_(std::move(o.update_name_)),
      doc_(std::move(o.doc_)),
      loaded_(o.loaded_),
      readable_(o.readable_),
      writable_(o.writable_),
      stamp_(o.stamp_) {}

// An update still open is written, not dropped; a failure goes unreported, since a destructor must
// not throw.
RegistryStore::~RegistryStore() {
  while (update_depth_ > 0) FinishUpdate();
}

// With current_ at SOFTWARE, "A\B" gives SOFTWARE, A, B, while "\A\B" gives A, B. The empty
// document serves only for its SplitPath.
std::vector<std::string> RegistryStore::Resolve(const std::string& key) const {
  RegeditFile splitter(CodePage::Current());
  std::vector<std::string> out;
  if (key.empty() || key[0] != '\\') out = current_;
  for (auto& c : splitter.SplitPath(key)) out.push_back(std::move(c));
  return out;
}

namespace {
std::vector<std::string> Full(const std::vector<std::string>& below_root) {
  std::vector<std::string> full = {kRoot};
  full.insert(full.end(), below_root.begin(), below_root.end());
  return full;
}
}  // namespace

// The root, with no components, opens without a look at the file. When opening fails, current_
// stays where it was.
bool RegistryStore::OpenKey(const std::string& key, bool can_create) {
  auto comps = Resolve(key);
  auto full = Full(comps);
  if (comps.empty() || Load().KeyExists(full)) {
    current_ = comps;
    return true;
  }
  if (!can_create) return false;
  bool ok = Modify([&](RegeditFile& f) {
    // Checked again under the lock, as another process may have created the key since the first
    // look.
    if (f.KeyExists(full)) return Change::None;
    return f.CreateKey(full) ? Change::Done : Change::Refused;
  });
  if (ok) current_ = comps;
  return ok;
}

void RegistryStore::CloseKey() { current_.clear(); }

std::string RegistryStore::CurrentPath() const {
  std::string out;
  for (const auto& c : current_) out += "\\" + c;
  return out;
}

bool RegistryStore::KeyExists(const std::string& key) {
  auto comps = Resolve(key);
  return comps.empty() || Load().KeyExists(Full(comps));
}

bool RegistryStore::DeleteKey(const std::string& key) {
  auto comps = Resolve(key);
  if (comps.empty()) return false;
  auto full = Full(comps);
  if (!Load().KeyExists(full)) return false;
  return Modify([&](RegeditFile& f) { return f.DeleteKey(full) ? Change::Done : Change::Refused; });
}

std::vector<std::string> RegistryStore::GetKeyNames() { return Load().SubkeyNames(Full(current_)); }

// Returns a copy because the found value lies inside doc_, which the next Load may replace.
std::optional<RegValue> RegistryStore::ReadRaw(const std::string& name) {
  const RegValue* v = Load().FindValue(Full(current_), name);
  if (!v) return std::nullopt;
  return *v;
}

bool RegistryStore::ValueExists(const std::string& name) { return ReadRaw(name).has_value(); }

std::vector<std::string> RegistryStore::GetValueNames() {
  return Load().ValueNames(Full(current_));
}

std::optional<RegDataType> RegistryStore::GetDataType(const std::string& name) {
  auto v = ReadRaw(name);
  if (!v) return std::nullopt;
  return TypeOf(v->type);
}

int RegistryStore::GetDataSize(const std::string& name) {
  auto v = ReadRaw(name);
  return v ? static_cast<int>(v->data.size()) : -1;
}

std::string RegistryStore::ReadString(const std::string& name) {
  auto v = ReadRaw(name);
  // A missing value and one without data both read as empty text, before the type is looked at.
  if (!v || v->data.empty()) return "";
  if (v->type != kRegSz && v->type != kRegExpandSz) ThrowType(name);
  return v->data.substr(0, v->data.find('\0'));
}

int32_t RegistryStore::ReadInteger(const std::string& name) {
  // The order of the original: the data must fit four bytes before its type is looked at.
  auto v = ReadRaw(name);
  if (!v || v->data.size() > 4) ThrowRead(name);
  if (v->type != kRegDword) ThrowType(name);
  uint32_t n = 0;
  // The lowest byte is stored first, so the loop starts at the last one: 05 00 00 00 gives 5.
  // Fewer than four bytes are accepted too.
  for (size_t i = v->data.size(); i-- > 0;) n = n * 256 + static_cast<unsigned char>(v->data[i]);
  return static_cast<int32_t>(n);
}

bool RegistryStore::ReadBool(const std::string& name) { return ReadInteger(name) != 0; }

std::string RegistryStore::ReadBinaryData(const std::string& name) {
  auto v = ReadRaw(name);
  if (!v) ThrowRead(name);
  if (TypeOf(v->type) != RegDataType::Binary && TypeOf(v->type) != RegDataType::Unknown)
    ThrowType(name);
  return v->data;
}

void RegistryStore::SetValueOrThrow(const RegValue& v) {
  auto full = Full(current_);
  if (update_depth_ > 0 && update_name_.empty()) update_name_ = v.name;
  bool ok = Modify([&](RegeditFile& f) {
    const RegValue* old = f.FindValue(full, v.name);
    // Writing an equal value succeeds without touching the file, which also keeps the stored
    // spelling of the name.
    if (old && old->type == v.type && old->data == v.data) return Change::None;
    return f.SetValue(full, v) ? Change::Done : Change::Refused;
  });
  if (!ok) ThrowWrite(v.name);
}

void RegistryStore::WriteString(const std::string& name, const std::string& value) {
  // The text ends at its first NUL and is stored with one terminator, so "ab" takes three bytes.
  SetValueOrThrow({name, kRegSz, value.substr(0, value.find('\0')) + '\0'});
}

void RegistryStore::WriteExpandString(const std::string& name, const std::string& value) {
  SetValueOrThrow({name, kRegExpandSz, value.substr(0, value.find('\0')) + '\0'});
}

void RegistryStore::WriteInteger(const std::string& name, int32_t value) {
  // The unsigned form makes the shifts well defined for negative numbers; -1 becomes four bytes of
  // FF.
  auto n = static_cast<uint32_t>(value);
  std::string data;
  for (int b = 0; b < 4; ++b) data += static_cast<char>((n >> (8 * b)) & 0xFF);
  SetValueOrThrow({name, kRegDword, data});
}

void RegistryStore::WriteBool(const std::string& name, bool value) {
  WriteInteger(name, value ? 1 : 0);
}

void RegistryStore::WriteBinaryData(const std::string& name, const std::string& data) {
  SetValueOrThrow({name, kRegBinary, data});
}

void RegistryStore::WriteRaw(const std::string& name, uint32_t type, const std::string& data) {
  SetValueOrThrow({name, type, data});
}

bool RegistryStore::DeleteValue(const std::string& name) {
  auto full = Full(current_);
  if (!Load().FindValue(full, name)) return false;
  return Modify(
      [&](RegeditFile& f) { return f.DeleteValue(full, name) ? Change::Done : Change::Refused; });
}

bool RegistryStore::Writable() {
  // Load sets both flags; a file that does not exist yet counts as writable.
  Load();
  return readable_ && writable_;
}

}  // namespace mrv
