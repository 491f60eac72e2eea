#include "lineleap/editor_start.h"

#include <fcntl.h>
#include <glob.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "core/control_sequences.h"
#include "core/diagnostic_forms.h"
#include "core/tag_jump.h"
#include "lineleap/diagnostic_line.h"

extern char** environ;

namespace mrv::lineleap {

namespace {

// Width and precision beyond this cannot give an argument that fits, so they are cut here
// (which keeps the outcome) to bound the work of snprintf.
constexpr size_t kNumberCap = 1000;

// close_range(2) flag; spelled out because older headers lack it.
constexpr unsigned kCloseRangeCloexec = 1U << 2;

size_t ReadCount(std::string_view text, size_t& i) {
  size_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<size_t>(text[i] - '0');
    if (value > kNumberCap) value = kNumberCap;
  }
  return value;
}

// Flags whose meaning C defines for each conversion; the others are refused, not guessed.
std::string_view AllowedFlags(char conversion) {
  switch (conversion) {
    case 'd':
    case 'i':
      return "-+ 0";
    case 'u':
      return "-0";
    case 'o':
    case 'x':
    case 'X':
      return "-#0";
    default:
      return "-";  // s
  }
}

bool IsRegularVisibleFile(const char* path) {
  struct stat st;
  if (stat(path, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  std::string_view p(path);
  size_t slash = p.rfind('/');
  std::string_view base = slash == std::string_view::npos ? p : p.substr(slash + 1);
  return base.empty() || base[0] != '.';
}

bool IsExecutableFile(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::vector<char*> CArgs(const std::vector<std::string>& args) {
  std::vector<char*> out;
  for (const auto& a : args) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

// In the forked child before exec: every signal to its default action and none blocked, and
// every descriptor above standard error closed on exec. The raw call is used because the C
// library refuses its own internal signals, which a spawning parent may have left ignored;
// SIG_DFL is 0, so an all-zero kernel sigaction is right on every architecture.
void ResetChildState() {
  constexpr size_t kKernelSigsetSize = 8;
  unsigned char zero_action[64] = {};
  for (int sig = 1; sig <= 64; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    syscall(SYS_rt_sigaction, sig, zero_action, nullptr, kKernelSigsetSize);
  }
  if (syscall(SYS_close_range, 3U, ~0U, kCloseRangeCloexec) != 0) {
    long max_fd = sysconf(_SC_OPEN_MAX);
    if (max_fd < 0 || max_fd > 65536) max_fd = 65536;
    for (int fd = 3; fd < max_fd; ++fd) fcntl(fd, F_SETFD, FD_CLOEXEC);
  }
  sigset_t none;
  sigemptyset(&none);
  pthread_sigmask(SIG_SETMASK, &none, nullptr);
}

}  // namespace

std::optional<std::string> FormatEditorArgument(std::string_view tmpl, int line_no,
                                                std::string_view file) {
  const bool with_line = tmpl.find("%d") != std::string_view::npos;
  const size_t value_count = with_line ? 2 : 1;
  const std::string file_text(file);
  size_t next_value = 0;
  std::string out;
  for (size_t i = 0; i < tmpl.size(); ++i) {
    if (tmpl[i] != '%') {
      out += tmpl[i];
    } else if (i + 1 < tmpl.size() && tmpl[i + 1] == '%') {
      out += '%';
      ++i;
    } else {
      size_t j = i + 1;
      std::string directive = "%";
      while (j < tmpl.size() && std::string_view("-+ #0").find(tmpl[j]) != std::string_view::npos)
        directive += tmpl[j++];
      size_t flags_end = directive.size();
      if (j < tmpl.size() && tmpl[j] >= '1' && tmpl[j] <= '9')
        directive += std::to_string(ReadCount(tmpl, j));
      if (j < tmpl.size() && tmpl[j] == '.') {
        ++j;
        directive += '.' + std::to_string(ReadCount(tmpl, j));
      }
      if (j >= tmpl.size()) return std::nullopt;
      const char conversion = tmpl[j];
      const bool takes_int = std::string_view("diouxX").find(conversion) != std::string_view::npos;
      if (!takes_int && conversion != 's') return std::nullopt;
      if (next_value >= value_count) return std::nullopt;
      if (takes_int != (with_line && next_value == 0)) return std::nullopt;
      for (size_t f = 1; f < flags_end; ++f)
        if (AllowedFlags(conversion).find(directive[f]) == std::string_view::npos)
          return std::nullopt;
      directive += conversion;

      char piece[2 * kNumberCap + 64];
      int written;
      if (!takes_int)
        written = std::snprintf(piece, sizeof piece, directive.c_str(), file_text.c_str());
      else if (conversion == 'd' || conversion == 'i')
        written = std::snprintf(piece, sizeof piece, directive.c_str(), line_no);
      else
        written =
            std::snprintf(piece, sizeof piece, directive.c_str(), static_cast<unsigned>(line_no));
      if (written < 0 || static_cast<size_t>(written) >= sizeof piece) return std::nullopt;
      out.append(piece, static_cast<size_t>(written));
      ++next_value;
      i = j;
    }
    if (out.size() > kMaxEditorArgument) return std::nullopt;
  }
  return out;
}

std::vector<std::string> SplitAtBlanks(std::string_view text) {
  std::vector<std::string> out;
  size_t pos = 0;
  for (;;) {
    while (pos < text.size() && text[pos] == ' ') ++pos;
    if (pos == text.size()) return out;
    size_t end = text.find(' ', pos);
    if (end == std::string_view::npos) end = text.size();
    out.emplace_back(text.substr(pos, end - pos));
    pos = end;
  }
}

bool FindJumpFile(const std::string& name) {
  // A name ending in "/" names a folder whatever glob makes of it.
  if (name.empty() || name.back() == '/') return false;
  // The literal name first, so that a file whose name holds "[" is found as it is named.
  if (IsRegularVisibleFile(name.c_str())) return true;
  glob_t found{};
  bool ok = false;
  if (glob(name.c_str(), GLOB_NOESCAPE, nullptr, &found) == 0) {
    for (size_t k = 0; k < found.gl_pathc && !ok; ++k) ok = IsRegularVisibleFile(found.gl_pathv[k]);
  }
  globfree(&found);
  return ok;
}

std::string FindProgram(const std::string& name, const char* path_list) {
  if (name.empty()) return {};
  if (name.find('/') != std::string::npos) return name;
  if (IsExecutableFile("./" + name)) return "./" + name;
  std::string_view dirs = path_list ? path_list : "/bin:/usr/bin";
  for (;;) {
    size_t colon = dirs.find(':');
    std::string_view dir = dirs.substr(0, colon);
    std::string candidate = (dir.empty() ? std::string(".") : std::string(dir)) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    if (colon == std::string_view::npos) return {};
    dirs.remove_prefix(colon + 1);
  }
}

int SpawnDetached(const std::string& path, const std::vector<std::string>& argv) {
  std::vector<char*> args = CArgs(argv);
  std::vector<std::string> shell_argv{"/bin/sh", path};
  if (!argv.empty()) shell_argv.insert(shell_argv.end(), argv.begin() + 1, argv.end());
  std::vector<char*> shell_args = CArgs(shell_argv);

  // The child reports a failed exec through this pipe; a successful exec closes it empty.
  int report[2];
  if (pipe2(report, O_CLOEXEC) != 0) return errno;
  sigset_t all;
  sigset_t saved;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &saved);
  pid_t pid = fork();
  if (pid == 0) {
    ResetChildState();
    execv(path.c_str(), args.data());
    if (errno == ENOEXEC) execv("/bin/sh", shell_args.data());
    int err = errno;
    ssize_t n = write(report[1], &err, sizeof err);
    (void)n;
    _exit(127);
  }
  int fork_errno = errno;
  pthread_sigmask(SIG_SETMASK, &saved, nullptr);
  close(report[1]);
  if (pid < 0) {
    close(report[0]);
    return fork_errno;
  }
  int child_errno = 0;
  ssize_t got;
  do {
    got = read(report[0], &child_errno, sizeof child_errno);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof child_errno)) {
    waitpid(pid, nullptr, 0);  // only the child that failed is reaped; a started one runs on
    return child_errno ? child_errno : ECHILD;
  }
  return 0;
}

std::optional<JumpPlace> FindFurtherPlace(std::string_view line, const char* parsed_file,
                                          int parsed_line, const char* home) {
  // A relative name is looked up in the current folder, then in home; an absolute one as it
  // stands. Only a literal name counts here: a pattern could open some other file.
  std::string target;  // make's failed target of the reading being tried
  auto find = [&](std::string_view name, int line_no) -> std::optional<JumpPlace> {
    if (name.empty() || name.size() >= kFileBufferSize || name.back() == '/') return std::nullopt;
    std::string text(name);
    if (text.find('\0') != std::string::npos) return std::nullopt;
    if (IsRegularVisibleFile(text.c_str()) && PlaceFitsFile(text, line_no, target))
      return JumpPlace{text, line_no};
    if (text.front() != '/' && home && *home) {
      std::string joined = home;
      if (joined.back() != '/') joined += '/';
      joined += text;
      if (IsRegularVisibleFile(joined.c_str()) && PlaceFitsFile(joined, line_no, target))
        return JumpPlace{joined, line_no};
    }
    return std::nullopt;
  };
  if (parsed_file) {
    if (auto found = find(parsed_file, parsed_line)) return found;
  }
  std::string plain = StripControlSequences(line.substr(0, line.find('\0')));
  if (plain != line.substr(0, line.find('\0'))) {
    char file[kFileBufferSize];
    int line_no = 0;
    if (parseDiagnosticLine(plain, file, sizeof file, line_no) == 0) {
      if (auto found = find(file, line_no)) return found;
    }
  }
  std::vector<DiagnosticPlace> places = ExtraDiagnosticPlaces(plain);
  for (const DiagnosticPlace& place : places) {
    target = place.target;
    if (auto found = find(place.file, place.line_no)) return found;
  }
  // A report row without a name belongs to the file its header named (MRVFILE); a bare name
  // or a package path is the one file that matches in the tree.
  for (DiagnosticPlace& place : ToolReportPlaces(plain))
    if (place.lookup == PlaceLookup::kHeaderFile || place.lookup == PlaceLookup::kSourcePath)
      places.push_back(std::move(place));
  for (const DiagnosticPlace& place : places) {
    if (place.lookup == PlaceLookup::kHeaderFile) {
      const char* header = std::getenv("MRVFILE");
      if (header && *header && IsRegularVisibleFile(header))
        return JumpPlace{header, place.line_no};
    } else if (place.lookup == PlaceLookup::kBaseName || place.lookup == PlaceLookup::kSourcePath) {
      if (auto file = FindUniqueInTree(home && *home ? home : ".", place.file))
        return JumpPlace{*file, place.line_no};
    }
  }
  return std::nullopt;
}

std::optional<JumpPlace> FindJumpPlace(std::string_view line, const char* home) {
  char file[kFileBufferSize];
  int line_no = 0;
  bool parsed = parseDiagnosticLine(line, file, sizeof file, line_no) == 0;
  if (parsed && FindJumpFile(file)) return JumpPlace{file, line_no};
  return FindFurtherPlace(line, parsed ? file : nullptr, line_no, home);
}

int startEditorAt(std::string_view line, const std::string& editor, std::string_view tmpl) {
  char file[kFileBufferSize];
  int line_no = 0;
  bool parsed = parseDiagnosticLine(line, file, sizeof file, line_no) == 0;
  std::optional<std::string> argument;
  if (parsed) {
    // The argument is formatted before the file is tested, as the tool has always done.
    argument = FormatEditorArgument(tmpl, line_no, file);
    if (!argument) return -1;
    if (!FindJumpFile(file)) argument.reset();
  }
  if (!argument) {
    std::optional<JumpPlace> place =
        FindFurtherPlace(line, parsed ? file : nullptr, line_no, std::getenv("MRVHOME"));
    if (!place) return -1;
    argument = FormatEditorArgument(tmpl, place->line_no, place->file);
    if (!argument) return -1;
  }
  std::string program = FindProgram(editor, std::getenv("PATH"));
  if (program.empty()) return -1;
  std::vector<std::string> argv{editor};
  for (auto& word : SplitAtBlanks(*argument)) argv.push_back(std::move(word));
  return SpawnDetached(program, argv) == 0 ? 0 : -1;
}

}  // namespace mrv::lineleap
