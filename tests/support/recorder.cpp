// Stand-in for the programs the workbench starts (make, editors, viewers, tools): records its
// arguments, working folder and environment, then behaves as the environment asks.
//   MRV_RECORD_FILE    where to append the record (default ./recorder.log)
//   MRV_RECORD_STDOUT  text to print on standard output (\n escapes allowed)
//   MRV_RECORD_EXIT    exit code (default 0)
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

extern char** environ;

static std::string Escape(const char* s) {
  std::string out;
  for (; *s; ++s) {
    if (*s == '\\') out += "\\\\";
    else if (*s == '\n') out += "\\n";
    else if (*s == '\r') out += "\\r";
    else out += *s;
  }
  return out;
}

int main(int argc, char** argv) {
  std::string rec;
  rec += "argv0=" + Escape(argv[0]) + "\n";
  for (int i = 1; i < argc; ++i) rec += "arg=" + Escape(argv[i]) + "\n";
  char cwd[PATH_MAX];
  rec += std::string("cwd=") + Escape(getcwd(cwd, sizeof cwd) ? cwd : "?") + "\n";
  for (char** e = environ; *e; ++e) rec += "env=" + Escape(*e) + "\n";
  rec += "END\n";

  const char* file = std::getenv("MRV_RECORD_FILE");
  int fd = open(file && *file ? file : "recorder.log", O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd >= 0) {
    flock(fd, LOCK_EX);
    ssize_t n = write(fd, rec.data(), rec.size());
    (void)n;
    close(fd);
  }
  if (const char* text = std::getenv("MRV_RECORD_STDOUT")) {
    std::string t;
    for (const char* p = text; *p; ++p) {
      if (p[0] == '\\' && p[1] == 'n') { t += '\n'; ++p; }
      else t += *p;
    }
    std::fwrite(t.data(), 1, t.size(), stdout);
  }
  const char* code = std::getenv("MRV_RECORD_EXIT");
  return code ? std::atoi(code) : 0;
}
