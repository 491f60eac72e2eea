/*
 * Runs the built runhost program as a real child process and compares what reaches its console
 * pipe, relay pipe and output file with text built from kBanner, Echo and the exit line. Host
 * wires the pipes and spawns the driver, PumpUntil collects both outputs with poll, and Finish
 * drains them before it reaps the child; RunHost chains these for tests that need just the end
 * result. The stop tests keep the Host, wait until the command has printed its process id, then
 * send signals and look in /proc for survivors. Tests that need a special parent, a terminal or
 * closed descriptors spawn their process themselves.
 */
#include "runhost/driver.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <thread>

#include "core/quoting.h"
#include "core/spawn.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

// Expected frames without flag bit 2 start with this text, so it has to match the driver's banner
// byte for byte, the empty third line included.
const std::string kBanner =
    "Runhost Driver  Version 1.00\n"
    "Fenwarde: runs one command and relays its output\n"
    "\n";

// The driver splits the command line itself, so the script is quoted to arrive at sh as the one
// argument after -c.
std::string Sh(const std::string& script) { return "/bin/sh -c " + QuoteText(script); }

// A text as one word of a shell command.
std::string ShWord(const std::string& text) {
  std::string out = "'";
  // Nothing can be escaped inside single quotes, so a quote in the text closes them, adds an
  // escaped quote and opens them again: it's becomes 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// The relay form of a text: carriage returns dropped, line feeds sent as 13.
std::string AsRelayed(const std::string& text) {
  std::string out;
  // The carriage return is dropped before the line feed turns into one, so "a\r\nb" gives "a\rb"
  // with a single 13.
  for (char c : text)
    if (c != '\r') out += c == '\n' ? '\r' : c;
  return out;
}

// The output file's form of a text: carriage returns go but line feeds stay, so "a\r\nb" becomes
// "a\nb".
std::string WithoutCr(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c;
  return out;
}

struct HostOptions {
  bool hidden = false;             ///< standard output is the null device
  std::string stdin_text;          ///< the driver's standard input
  bool reader_gone = false;        ///< the relay pipe's reader closes before anything is sent
  int reader_delay_ms = 0;         ///< the relay reader starts late
  bool nonblocking_relay = false;  ///< the relay descriptor the driver gets is non-blocking
};

// What one run left behind. The exit code is the 8-bit process status, so a driver result of -2
// shows here as 254 and -1 as 255. The seconds run from just before the spawn until the driver has
// been reaped.
struct HostRun {
  int exit_code = -1;
  std::string console;
  std::string relay;
  double seconds = 0;
};

// The staged driver as a real process in `folder`. "{relay}" in an argument becomes the
// number of the relay pipe's write end, which is passed to the driver.
class Host {
 public:
  Host(std::vector<std::string> args, const std::string& folder, const HostOptions& opt = {}) {
    int console[2], relay[2], input[2];
    // Close-on-exec keeps the driver from inheriting pipe ends that the request does not name. A
    // stray copy of a write end in the driver or its command would delay the end-of-file that
    // PumpUntil waits for.
    EXPECT_EQ(pipe2(console, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(relay, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
    // The text is written before a reader runs, so it must fit into the pipe's buffer or this
    // write would block. Closing the write end afterwards lets the command read end-of-file behind
    // the text.
    EXPECT_EQ(write(input[1], opt.stdin_text.data(), opt.stdin_text.size()),
              static_cast<ssize_t>(opt.stdin_text.size()));
    close(input[1]);
    // The flag belongs to the open pipe end rather than to this process's descriptor, so the
    // driver inherits it.
    if (opt.nonblocking_relay) fcntl(relay[1], F_SETFL, O_NONBLOCK);
    // The number exists only once the pipe has been made. It can go into the arguments as it is,
    // since keep_fds passes the descriptor on under the same number.
    for (auto& a : args)
      if (a == "{relay}") a = std::to_string(relay[1]);

    SpawnRequest req;
    req.program = (test::StageDir() / "runhost").string();
    req.argv = {req.program};
    req.argv.insert(req.argv.end(), args.begin(), args.end());
    req.work_folder = folder;
    req.stdin_fd = input[0];
    int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    req.stdout_fd = opt.hidden ? null_fd : console[1];
    req.keep_fds = {relay[1]};
    start_ = std::chrono::steady_clock::now();
    SpawnResult child = Spawn(req);
    EXPECT_GT(child.pid, 0) << child.error;
    pid_ = child.pid;
    // End-of-file on the console and the relay comes when the last write end closes. With these
    // copies left open, Finish would sit out its whole timeout on each run.
    close(console[1]);
    close(relay[1]);
    close(input[0]);
    close(null_fd);
    if (opt.reader_gone) {
      close(relay[0]);
      // poll ignores an entry with a negative descriptor, and PumpUntil and the destructor test
      // for it too, so -1 stands for a sink that is closed.
      relay[0] = -1;
    }
    // Nobody reads during this pause, so a command with much output fills the pipes and the driver
    // has to wait.
    if (opt.reader_delay_ms)
      std::this_thread::sleep_for(std::chrono::milliseconds(opt.reader_delay_ms));
    fds_[0] = {console[0], POLLIN, 0};
    fds_[1] = {relay[0], POLLIN, 0};
  }
  ~Host() {
    for (auto& p : fds_)
      if (p.fd >= 0) close(p.fd);
    // A process is left here only when the test ended before Finish, for example through a failed
    // ASSERT; Finish sets pid_ to -1. The driver is then killed and reaped.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      WaitForChild(pid_);
    }
  }

  pid_t pid() const { return pid_; }

  /// Reads both sinks until `done` holds or both are closed, at most timeout_ms.
  bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 10000) {
    // The end time is fixed once, so a steady trickle of output cannot stretch the wait beyond
    // timeout_ms.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    // The condition is asked before the first read, so text collected by an earlier call counts
    // and returns at once.
    while (!done() && (fds_[0].fd >= 0 || fds_[1].fd >= 0)) {
      int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                      end - std::chrono::steady_clock::now())
                                      .count());
      if (left <= 0) return false;
      // A timeout or an interrupted poll goes back to the top, where the condition and the
      // remaining time are checked again.
      if (poll(fds_, 2, left) <= 0) continue;
      for (int i = 0; i < 2; ++i) {
        // Once the writers are gone poll may report POLLHUP without POLLIN, so whatever the event,
        // a read follows. Its result of 0 marks the end and retires the entry.
        if (fds_[i].fd < 0 || !fds_[i].revents) continue;
        char buf[65536];
        ssize_t n = read(fds_[i].fd, buf, sizeof buf);
        if (n > 0) {
          (i ? run_.relay : run_.console).append(buf, static_cast<size_t>(n));
        } else {
          close(fds_[i].fd);
          fds_[i].fd = -1;
        }
      }
    }
    // The last read before both sinks closed may have fulfilled the condition, so the answer is
    // taken afresh instead of being assumed false.
    return done();
  }
  // Searches everything collected since the start, not just new output, so waiting for a text that
  // has already arrived succeeds immediately.
  bool RelayHas(const std::string& text, int timeout_ms = 10000) {
    return PumpUntil([&] { return run_.relay.find(text) != std::string::npos; }, timeout_ms);
  }

  /// Everything until both sinks close, then the driver's exit code.
  HostRun Finish() {
    // The condition is never true, so this reads until both sinks close or a minute has passed.
    // Draining must come before the wait below: a driver blocked on a full pipe would not end.
    PumpUntil([] { return false; }, 60000);
    run_.exit_code = WaitForChild(pid_);
    // The child is reaped and its number may be given to another process, so the destructor must
    // not signal it.
    pid_ = -1;
    run_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    return run_;
  }
  const HostRun& sofar() const { return run_; }

 private:
  pid_t pid_ = -1;
  pollfd fds_[2];
  HostRun run_;
  std::chrono::steady_clock::time_point start_;
};

HostRun RunHost(std::vector<std::string> args, const std::string& folder,
                const HostOptions& opt = {}) {
  return Host(std::move(args), folder, opt).Finish();
}

// Every process whose process group is `group`, as /proc lists them (zombies left out: they
// run nothing and wait for their parent).
std::set<pid_t> GroupMembers(pid_t group) {
  // Takes one snapshot of /proc. Processes come and go while it is read, so callers that wait for
  // a change call this repeatedly.
  std::set<pid_t> members;
  DIR* proc = opendir("/proc");
  while (dirent* e = proc ? readdir(proc) : nullptr) {
    std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
    std::string text;
    // A process may end between readdir and the open; an entry without a readable stat line is
    // skipped.
    if (!std::getline(stat, text)) continue;
    // The name in parentheses may itself hold blanks or parentheses, so the fields are counted
    // from the last one. In "812 (a) b) S 1 800" the text after it reads "S 1 800": state, parent
    // and process group.
    size_t paren = text.rfind(')');
    if (paren == std::string::npos) continue;
    std::istringstream rest(text.substr(paren + 2));
    char state;
    long ppid, pgrp;
    if (!(rest >> state >> ppid >> pgrp)) continue;
    if (pgrp == group && state != 'Z') members.insert(std::atoi(e->d_name));
  }
  if (proc) closedir(proc);
  return members;
}

// A zombie keeps its /proc entry until its parent reaps it, so a readable stat line alone does not
// prove life. The state letter stands two characters after the last closing parenthesis.
bool Alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text)) return false;
  size_t paren = text.rfind(')');
  return paren != std::string::npos && text.size() > paren + 2 && text[paren + 2] != 'Z';
}

// The number after "pid=" in a text.
pid_t PidIn(const std::string& text, const std::string& key = "pid=") {
  // Gives -1 when the key is absent and reads digits from its first occurrence. A number cut off
  // in mid-arrival would be taken as complete, which is why callers wait for the line's carriage
  // return where the number ends the awaited text.
  size_t at = text.find(key);
  return at == std::string::npos ? -1 : std::atoi(text.c_str() + at + key.size());
}

// Gives each test its own temporary work folder. The folder is resolved to its canonical path
// because the driver prints it in front of the command, and a symbolic link in the temporary path
// would make the expected echo line differ.
class DriverTest : public ::testing::Test {
 protected:
  std::string Folder() const { return std::filesystem::canonical(dir_.path()).string(); }
  std::string Echo(const std::string& command) const { return Folder() + ">" + command + "\n"; }
  test::TempDir dir_;
};

TEST(DriverArgs, NumbersAreReadLikeAtol) {
  struct Row {
    const char* text;
    // In "- 5" the blank ends the number before a digit is seen, and "0x10" stops at the x, so
    // both give 0. The two long rows check that overflow stops at the limits of long instead of
    // wrapping.
    long value;
  } rows[] = {
      {"15", 15},
      {"  \t\n7", 7},
      {"+3", 3},
      {"-4", -4},
      {"12abc", 12},
      {"abc", 0},
      {"", 0},
      {"- 5", 0},
      {"0x10", 0},
      {"99999999999999999999999", LONG_MAX},
      {"-99999999999999999999999", LONG_MIN},
  };
  for (const auto& r : rows) EXPECT_EQ(ReadNumber(r.text), r.value) << r.text;
}

TEST(DriverArgs, TargetIsRelayDescriptorOrFile) {
  struct Row {
    std::vector<const char*> argv;
    bool has_command;
    long flags;
    int relay_fd;
    // Bit 1 of the flags decides what the target means. " 12x" is read as 12, while 0, -3 and
    // 99999999999, which is beyond INT_MAX, give no descriptor. Flags "x" read as 0 and 6 is 2 +
    // 4, both without bit 1, so there the target is a file name.
    std::optional<std::string> file;
  } rows[] = {
      {{"runhost"}, false, 0, -1, std::nullopt},
      {{"runhost", "make"}, true, 0, -1, std::nullopt},
      {{"runhost", "make", "1"}, true, 1, -1, std::nullopt},
      {{"runhost", "make", "1", "9"}, true, 1, 9, std::nullopt},
      {{"runhost", "make", "15", " 12x"}, true, 15, 12, std::nullopt},
      {{"runhost", "make", "1", "0"}, true, 1, -1, std::nullopt},
      {{"runhost", "make", "1", "-3"}, true, 1, -1, std::nullopt},
      {{"runhost", "make", "1", "99999999999"}, true, 1, -1, std::nullopt},
      {{"runhost", "make", "x", "out.txt"}, true, 0, -1, "out.txt"},
      {{"runhost", "make", "6", "out.txt", "more"}, true, 6, -1, "out.txt"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.argv.size() > 3 ? r.argv[3] : r.argv.size() > 2 ? r.argv[2] : "-");
    DriverArgs a = ReadDriverArgs(static_cast<int>(r.argv.size()), r.argv.data());
    EXPECT_EQ(a.has_command, r.has_command);
    EXPECT_EQ(a.flags, r.flags);
    EXPECT_EQ(a.relay_fd, r.relay_fd);
    EXPECT_EQ(a.output_file, r.file);
  }
}

TEST(DriverArgs, NullDeviceMeansHidden) {
  int null_fd = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  EXPECT_TRUE(IsNullDevice(null_fd));
  EXPECT_FALSE(IsNullDevice(fds[1]));
  // A descriptor that is not open must not count as hidden.
  EXPECT_FALSE(IsNullDevice(-1));
  close(null_fd);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(DriverTest, BadUsageWritesNothingAndEndsWithMinusTwo) {
  // The first case has no command. The second names an output file in a folder that does not
  // exist, so opening it fails before the banner is written.
  std::vector<std::string> cases[] = {{}, {"true", "0", dir_ / "missing/out.txt"}};
  for (const auto& args : cases) {
    HostRun run = RunHost(args, Folder());
    EXPECT_EQ(run.exit_code, 254);  // -2
    EXPECT_EQ(run.console, "");
  }
}

TEST_F(DriverTest, FramesTheOutputOnEverySink) {
  const std::string out = "a\r\nb 100% done\n";
  // The shell's printf turns these escapes into real bytes, so the echoed command shows
  // backslashes and a doubled percent sign while the output has neither. The percent sign also
  // shows that relayed text is not used as a format.
  const std::string cmd = Sh("printf 'a\\r\\nb 100%% done\\n'; exit 3");
  const std::string framed = kBanner + Echo(cmd) + out + "\n(ExitCode = 3)\n";

  HostRun relayed = RunHost({cmd, "1", "{relay}"}, Folder());
  EXPECT_EQ(relayed.exit_code, 3);
  EXPECT_EQ(relayed.console, framed);
  EXPECT_EQ(relayed.relay, AsRelayed(framed));
  // Spelled out by hand so that an error in AsRelayed cannot hide one in the driver. The pair \r\n
  // gives one 13; the last line feed and the blank line before the exit line give two.
  const std::string tail = "\ra\rb 100% done\r\r(ExitCode = 3)\r";
  EXPECT_EQ(relayed.relay.substr(relayed.relay.size() - tail.size()), tail);

  // Flags that are no number are 0, and the target is then a file, emptied first.
  test::WriteFile(dir_ / "out.txt", std::string(5000, 'x'));
  // The 5000 bytes already in the file are more than the new frame needs, so a file that was not
  // emptied would show leftovers at its end.
  HostRun filed = RunHost({cmd, "abc", "out.txt"}, Folder());
  EXPECT_EQ(filed.exit_code, 3);
  EXPECT_EQ(filed.console, framed);
  EXPECT_EQ(test::ReadFile(dir_ / "out.txt"), WithoutCr(framed));

  // Flag 1 without a target: the console alone.
  HostRun console_only = RunHost({cmd, "1"}, Folder());
  EXPECT_EQ(console_only.console, framed);
  EXPECT_EQ(console_only.relay, "");
}

TEST_F(DriverTest, FlagsLeaveOutBannerEchoAndExitLine) {
  const std::string cmd = Sh("printf 'x\\n'");
  struct Row {
    // Each row sets bit 1, without which there is no relay to compare. Then 15 adds 2, 4 and 8 and
    // leaves the bare output, while 3, 5 and 9 add one of them each and lose just the banner, the
    // echo line or the exit line.
    std::string flags, relay;
  } rows[] = {
      {"15", "x\r"},
      {"3", AsRelayed(Echo(cmd) + "x\n\n(ExitCode = 0)\n")},
      {"5", AsRelayed(kBanner + "x\n\n(ExitCode = 0)\n")},
      {"9", AsRelayed(kBanner + Echo(cmd) + "x\n")},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.flags);
    EXPECT_EQ(RunHost({cmd, r.flags, "{relay}"}, Folder()).relay, r.relay);
  }
}

TEST_F(DriverTest, CommandThatCannotStartReportsMinusOne) {
  // An empty command still counts as a command, so it gets the banner, the echo line and -1, not
  // the silent -2 of a missing one.
  for (const std::string cmd : {"mrv_no_such_command arg", "", "/no/such/program"}) {
    SCOPED_TRACE(cmd);
    HostRun run = RunHost({cmd, "1", "{relay}"}, Folder());
    EXPECT_EQ(run.exit_code, 255);
    EXPECT_EQ(run.console, kBanner + Echo(cmd) + "\n(ExitCode = -1)\n");
  }
}

TEST_F(DriverTest, EveryByteOfEveryReadReachesEverySink) {
  // Ctrl-Z and NUL at the start of a read and inside one, and a two-byte character whose bytes
  // arrive in separate reads.
  const std::string cmd =
      Sh("printf '\\032a\\000b'; sleep 0.2; printf '\\000c\\032\\202'; sleep 0.2; printf '\\240z'");
  // The length is given because the text holds NUL bytes, at which a plain literal would end: 10
  // bytes, counting each octal escape as one.
  const std::string out("\032a\000b\000c\032\202\240z", 10);
  HostRun relayed = RunHost({cmd, "7", "{relay}"}, Folder());
  EXPECT_EQ(relayed.relay, out + "\r(ExitCode = 0)\r");
  EXPECT_EQ(relayed.console, out + "\n(ExitCode = 0)\n");
  RunHost({cmd, "6", "out.bin"}, Folder());
  EXPECT_EQ(test::ReadFile(dir_ / "out.bin"), out + "\n(ExitCode = 0)\n");
}

TEST_F(DriverTest, ExitCodesAndNoOutput) {
  struct Row {
    std::string script;
    // The system keeps the low 8 bits of an exit code, so 259 arrives as 3, and a death by SIGTERM
    // counts as 128 + 15 = 143. A real 255 must be printed as 255 although a result of -1 gives
    // the same process status.
    int code;
  } rows[] = {
      {"exit 0", 0},
      {"exit 255", 255},
      {"exit 259", 3},
      {"kill -TERM $$", 143},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.script);
    HostRun run = RunHost({Sh(r.script), "1", "{relay}"}, Folder());
    EXPECT_EQ(run.exit_code, r.code);
    EXPECT_EQ(run.relay, AsRelayed(kBanner + Echo(Sh(r.script)) +
                                   "\n(ExitCode = " + std::to_string(r.code) + ")\n"));
  }
}

TEST_F(DriverTest, ReadsOnUntilABackgroundGrandchildClosesThePipe) {
  // The shell ends with 4 at once, but its background job has inherited the pipe. The driver has
  // to keep reading until that job closes it, put the exit line after "late" and still report the
  // shell's own code.
  const std::string cmd = Sh("(sleep 0.5; echo late) & echo early; exit 4");
  HostRun run = RunHost({cmd, "7", "{relay}"}, Folder());
  EXPECT_EQ(run.relay, "early\rlate\r\r(ExitCode = 4)\r");
  EXPECT_EQ(run.exit_code, 4);
  EXPECT_GE(run.seconds, 0.5);
}

TEST_F(DriverTest, HiddenDriverStillFillsFileAndRelay) {
  const std::string cmd = Sh("echo out; echo err >&2");
  HostOptions hidden;
  hidden.hidden = true;
  HostRun run = RunHost({cmd, "6", "out.txt"}, Folder(), hidden);
  EXPECT_EQ(run.exit_code, 0);
  std::string file = test::ReadFile(dir_ / "out.txt");
  EXPECT_TRUE(file == "out\nerr\n\n(ExitCode = 0)\n" || file == "err\nout\n\n(ExitCode = 0)\n")
      << file;
  // Flags 6 make the pipe's number an ordinary file name, so the relay pipe receives nothing.
  EXPECT_EQ(RunHost({cmd, "6", "{relay}"}, Folder(), hidden).relay, "");  // flag 6 has no bit 1
  EXPECT_EQ(RunHost({Sh("echo out"), "7", "{relay}"}, Folder(), hidden).relay,
            "out\r\r(ExitCode = 0)\r");
}

TEST_F(DriverTest, ChildGetsTheDriversInputAndNeitherSinkDescriptor) {
  // The child looks for every descriptor above 2: the relay pipe and the file are close-on-exec.
  const std::string cmd = Sh("cat; ls /proc/$$/fd");  // the shell waits: its own descriptors
  HostOptions opt;
  opt.stdin_text = "typed\n";
  HostRun run = RunHost({cmd, "15", "{relay}"}, Folder(), opt);
  // Flags 15 leave out the banner, the echo and the exit line, so after the typed text the relay
  // holds just the listing. A leaked descriptor would appear in it as a further number.
  EXPECT_EQ(run.relay, "typed\r0\r1\r2\r");
  RunHost({cmd, "14", "out.txt"}, Folder(), opt);
  EXPECT_EQ(test::ReadFile(dir_ / "out.txt"), "typed\n0\n1\n2\n");
  // The driver ignores SIGPIPE for itself only.
  EXPECT_EQ(RunHost({Sh("exec grep '^SigIgn' /proc/self/status"), "15", "{relay}"}, Folder()).relay,
            "SigIgn:\t0000000000000000\r");
}

TEST_F(DriverTest, SlowReaderLosesNothingAndGoneReaderKillsNothing) {
  // 3 MB of binary output: many times what a pipe holds.
  const std::string cmd = Sh("head -c 3000000 /dev/zero | tr '\\000' '\\377'; exit 6");
  HostOptions slow;
  slow.reader_delay_ms = 300;
  // While the reader sleeps the relay pipe fills up, and the driver has to wait for room instead
  // of dropping bytes.
  HostRun run = RunHost({cmd, "15", "{relay}"}, Folder(), slow);
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.relay, std::string(3000000, '\377'));
  // On a non-blocking pipe a write to a full buffer fails with EAGAIN instead of waiting, and the
  // output must still arrive complete.
  slow.nonblocking_relay = true;
  run = RunHost({cmd, "15", "{relay}"}, Folder(), slow);
  EXPECT_EQ(run.relay.size(), 3000000u);

  HostOptions gone;
  gone.reader_gone = true;
  // With no reader a write to the relay fails with EPIPE. The run must go on, and the console must
  // still get the complete frame.
  run = RunHost({cmd, "1", "{relay}"}, Folder(), gone);
  EXPECT_EQ(run.exit_code, 6);
  const std::string exit_line = "\n(ExitCode = 6)\n";
  EXPECT_EQ(run.console, kBanner + Echo(cmd) + std::string(3000000, '\377') + exit_line);
}

TEST_F(DriverTest, RelayNumberOfNoOpenDescriptorIsNoRelay) {
  // 3 and 4 are the numbers the driver's own capture pipe gets.
  for (const std::string fd : {"3", "4", "250"}) {
    SCOPED_TRACE(fd);
    // The descriptor has to be checked before the capture pipe is made. Checked later, 3 or 4
    // would be open, and relayed text could be written back into the pipe it was read from.
    HostRun run = RunHost({Sh("echo x"), "15", fd}, Folder());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.console, "x\n");
  }
}

TEST_F(DriverTest, ChildThatClosesItsOutputEarlyAndRunsOn) {
  // The pipe reaches its end while the shell still runs, so the end of output must not be mistaken
  // for the end of the command: the exit code 2 comes 0.3 seconds later.
  const std::string cmd = Sh("echo first; exec >&- 2>&-; sleep 0.3; exit 2");
  HostRun run = RunHost({cmd, "7", "{relay}"}, Folder());
  EXPECT_EQ(run.relay, "first\r\r(ExitCode = 2)\r");
  EXPECT_EQ(run.exit_code, 2);
}

TEST_F(DriverTest, StopEndsTheWholeGroupAndRelaysToTheEnd) {
  // The command's shell starts two jobs, one ignoring SIGTERM with its output closed, and on
  // SIGTERM writes 20,000 lines before it ends with 5: every line arrives, then the exit line,
  // and the stubborn job goes as soon as the command has ended.
  const std::string cmd =
      Sh("trap 'seq 1 20000; exit 5' TERM; sleep 60 & (trap '' TERM; exec sleep 60 >&- 2>&-) & "
         "echo pid=$$; while :; do sleep 0.05; done");
  Host host({cmd, "7", "{relay}"}, Folder());
  // The carriage return marks the end of the pid line, so PidIn sees the whole number.
  ASSERT_TRUE(host.RelayHas("\r"));
  const pid_t group = PidIn(host.sofar().relay);
  ASSERT_GT(group, 0);
  // The shell and its two jobs make three members; the loop's short sleeps come and go on top of
  // them.
  ASSERT_TRUE(host.PumpUntil([&] { return GroupMembers(group).size() >= 3; }));
  auto stopped = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(host.pid(), SIGTERM), 0);
  HostRun run = host.Finish();
  double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
  std::string lines;
  for (int i = 1; i <= 20000; ++i) lines += std::to_string(i) + "\r";
  // The shell may report its killed foreground job before the lines.
  EXPECT_EQ(run.relay.rfind("pid=" + std::to_string(group) + "\r", 0), 0u);
  // Only the start and the end are compared, since the shell may print something of its own in
  // between.
  const std::string tail = "\r" + lines + "\r(ExitCode = 5)\r";
  EXPECT_TRUE(run.relay.size() > tail.size() &&
              run.relay.compare(run.relay.size() - tail.size(), tail.size(), tail) == 0)
      << run.relay.substr(0, 200);
  EXPECT_EQ(run.exit_code, 5);
  EXPECT_EQ(GroupMembers(group), std::set<pid_t>{});
  // The shell ends at once: the rest of the group goes then, not after the grace period.
  EXPECT_LT(took, 2.0);
}

TEST_F(DriverTest, ACommandIgnoringSigtermIsKilledAfterTheGracePeriod) {
  // An ignored signal stays ignored in the programs the shell starts, so sleep survives the stop
  // too and only SIGKILL ends the group. SIGKILL is signal 9, hence 128 + 9 = 137.
  const std::string cmd = Sh("trap '' TERM INT; echo pid=$$; sleep 60; echo never");
  struct Row {
    int signal;
  } rows[] = {{SIGTERM}, {SIGINT}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.signal);
    Host host({cmd, "7", "{relay}"}, Folder());
    ASSERT_TRUE(host.RelayHas("\r"));
    const pid_t group = PidIn(host.sofar().relay);
    ASSERT_GT(group, 0);
    auto stopped = std::chrono::steady_clock::now();
    kill(host.pid(), r.signal);
    HostRun run = host.Finish();
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
    EXPECT_EQ(run.relay, "pid=" + std::to_string(group) + "\r\r(ExitCode = 137)\r");
    EXPECT_EQ(run.exit_code, 137);
    // The time has to lie around the grace period of 3 seconds: at least 2.9, so the kill did not
    // come early, and below 4.5.
    EXPECT_GE(took, kStopGraceSeconds - 0.1);
    EXPECT_LT(took, kStopGraceSeconds + 1.5);
    EXPECT_EQ(GroupMembers(group), std::set<pid_t>{});
  }
}

TEST_F(DriverTest, AStoppedCommandSeesTheStopAtOnce) {
  // Stopped as Ctrl+Z in its terminal stops it: the stop continues it, so SIGTERM ends it now.
  const std::string cmd = Sh("echo pid=$$; kill -STOP $$; echo never");
  Host host({cmd, "7", "{relay}"}, Folder());
  ASSERT_TRUE(host.RelayHas("\r"));
  const pid_t group = PidIn(host.sofar().relay);
  // The pid line arrives before the shell has stopped itself. This waits up to about a second for
  // state T, since a SIGTERM sent earlier would not test a stopped process.
  for (int i = 0; i < 100; ++i) {
    std::ifstream stat("/proc/" + std::to_string(group) + "/stat");
    std::string text;
    std::getline(stat, text);
    if (text.find(") T ") != std::string::npos) break;
    usleep(10000);
  }
  auto stopped = std::chrono::steady_clock::now();
  kill(host.pid(), SIGTERM);
  HostRun run = host.Finish();
  // A stopped process acts on SIGTERM only once it is continued. Without that it would last until
  // the SIGKILL after 3 seconds and end with 137 instead of 143.
  EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count(), 1.0);
  EXPECT_EQ(run.relay, "pid=" + std::to_string(group) + "\r\r(ExitCode = 143)\r");
  EXPECT_EQ(run.exit_code, 143);
}

TEST_F(DriverTest, ASecondStopEndsWhatLeftTheGroupButHoldsThePipe) {
  // setsid takes the job out of the command's group (and session): the first stop cannot
  // reach it and the relay waits for it; the second stop ends it. A process that left and
  // closed the pipe is never touched.
  const std::string other = dir_ / "other.pid";
  const std::string cmd =
      Sh("setsid sh -c 'echo left=$$; exec sleep 60' & setsid sh -c 'echo $$ > " + other +
         "; exec sleep 60' >/dev/null 2>&1 & echo pid=$$; wait");
  Host host({cmd, "7", "{relay}"}, Folder());
  // The two jobs and the shell run at the same time, so their reports may come in either order;
  // the test goes on once all three are there.
  ASSERT_TRUE(host.PumpUntil([&] {
    return PidIn(host.sofar().relay) > 0 && PidIn(host.sofar().relay, "left=") > 0 &&
           !test::ReadFile(other).empty();
  }));
  const pid_t left = PidIn(host.sofar().relay, "left=");
  const pid_t outside = std::atoi(test::ReadFile(other).c_str());
  kill(host.pid(), SIGTERM);
  // The group is gone after the first stop, but the job that left it still holds the pipe. For a
  // second the exit line must stay away and the job must live.
  EXPECT_FALSE(host.RelayHas("ExitCode", 1000));
  EXPECT_TRUE(Alive(left));
  kill(host.pid(), SIGTERM);
  HostRun run = host.Finish();
  // The last 19 characters are the 16 of "(ExitCode = 143)" and three carriage returns. The lines
  // before them have no fixed order.
  EXPECT_EQ(run.relay.substr(run.relay.size() - 19), "\r\r(ExitCode = 143)\r");
  EXPECT_EQ(run.exit_code, 143);
  // The killed job may take a moment to vanish, so it gets up to about a second.
  for (int i = 0; i < 100 && Alive(left); ++i) usleep(10000);
  EXPECT_FALSE(Alive(left));
  EXPECT_TRUE(Alive(outside));
  // The driver rightly left this process alone, so the test has to end it itself.
  kill(outside, SIGKILL);
}

TEST_F(DriverTest, ADriverWhoseParentDiedEndsItsGroup) {
  // The parent is the relay's only reader; the command writes without end. When the parent is
  // killed the driver neither blocks on the relay nor leaves the command running.
  const std::string pid_file = dir_ / "cmd.pid";
  const std::string host_file = dir_ / "host.pid";
  const std::string runhost = ShWord((test::StageDir() / "runhost").string());
  // Descriptor 3 becomes a copy of the relay's write end, and the driver gets it as its relay with
  // flags 1. The shell then turns into cat, which reads the relay from standard input, so
  // parent.pid is both the driver's parent and the relay's reader. The command likewise becomes
  // yes under the process id it wrote down, which is its group's number.
  const std::string script = "exec 3>&1; " + runhost + " " +
                             ShWord(Sh("echo $$ > " + pid_file + "; exec yes")) +
                             " 1 3 >/dev/null & echo $! > " + host_file + "; exec cat >/dev/null";
  int relay[2];
  ASSERT_EQ(pipe2(relay, O_CLOEXEC), 0);
  SpawnRequest req;
  req.program = "/bin/sh";
  req.argv = {"sh", "-c", script};
  req.work_folder = Folder();
  req.stdout_fd = relay[1];
  req.stdin_fd = relay[0];
  SpawnResult parent = Spawn(req);
  // The test must give up its own read end. Otherwise the relay would still have a reader after
  // the parent's death, and the driver could block on a full pipe.
  close(relay[0]);
  close(relay[1]);
  ASSERT_GT(parent.pid, 0);
  for (int i = 0;
       i < 500 && (test::ReadFile(pid_file).empty() || test::ReadFile(host_file).empty()); ++i)
    usleep(10000);
  const pid_t group = std::atoi(test::ReadFile(pid_file).c_str());
  const pid_t host = std::atoi(test::ReadFile(host_file).c_str());
  ASSERT_GT(group, 0);
  ASSERT_GT(host, 0);
  // Lets the endless output flow for a while, so that the parent dies in the middle of a busy
  // relay.
  usleep(200000);
  EXPECT_TRUE(Alive(host));
  EXPECT_FALSE(GroupMembers(group).empty());
  kill(parent.pid, SIGKILL);
  WaitForChild(parent.pid);
  // Both the driver and its command's group get about 3 seconds to go, no longer than the grace
  // period by much, because yes does not resist SIGTERM.
  for (int i = 0; i < 300 && (Alive(host) || !GroupMembers(group).empty()); ++i) usleep(10000);
  EXPECT_FALSE(Alive(host));
  EXPECT_EQ(GroupMembers(group), std::set<pid_t>{});
}

TEST_F(DriverTest, CtrlCTypedInTheDriversTerminalEndsTheCommand) {
  // A terminal of its own (a pseudo-terminal whose session the driver leads): the command's
  // group is the terminal's foreground group while it runs. The command is no shell: a shell
  // that catches SIGINT could lose a Ctrl+C typed just as it starts a job.
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  // openpty leaves both ends open across exec, so the flag is set here and the driver gets the
  // terminal only as its standard descriptors.
  fcntl(master, F_SETFD, FD_CLOEXEC);
  fcntl(slave, F_SETFD, FD_CLOEXEC);
  int relay[2];
  ASSERT_EQ(pipe2(relay, O_CLOEXEC), 0);
  SpawnRequest req;
  // Starts a new session with the terminal on standard input as its controlling terminal. The
  // checks below take host.pid for the driver: setsid executes it in place unless it already leads
  // a process group.
  req.program = "/usr/bin/setsid";
  req.argv = {"setsid",   "--ctty", (test::StageDir() / "runhost").string(),
              "sleep 60", "7",      std::to_string(relay[1])};
  req.work_folder = Folder();
  req.stdin_fd = req.stdout_fd = req.stderr_fd = slave;
  req.keep_fds = {relay[1]};
  SpawnResult host = Spawn(req);
  ASSERT_GT(host.pid, 0) << host.error;
  close(slave);
  close(relay[1]);
  pid_t group = -1;
  for (int i = 0; i < 1000; ++i) {
    // At first the terminal's foreground group is the driver's own, numbered host.pid. A Ctrl+C
    // typed then would reach the driver instead of the command, so this waits up to about 10
    // seconds for the handover.
    group = tcgetpgrp(master);
    if (group > 0 && group != host.pid && !GroupMembers(group).empty()) break;
    usleep(10000);
  }
  ASSERT_NE(group, host.pid) << "the terminal was not handed to the command";
  // Byte 3 is Ctrl+C. The terminal turns it into SIGINT for its foreground group, which is the
  // command's, so the exit code is 128 + 2 = 130.
  ASSERT_EQ(write(master, "\003", 1), 1);
  std::string got;
  pollfd p{relay[0], POLLIN, 0};
  char buf[4096];
  for (ssize_t n; poll(&p, 1, 10000) > 0 && (n = read(relay[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<size_t>(n));
  EXPECT_EQ(got, "\r(ExitCode = 130)\r");
  EXPECT_EQ(WaitForChild(host.pid), 130);
  EXPECT_EQ(GroupMembers(group), std::set<pid_t>{});
  close(relay[0]);
  close(master);
}

TEST_F(DriverTest, AFailingOutputFileEndsWithMinusOneAndTheOtherSinksGetEverything) {
  const std::string cmd = Sh("echo hi");
  const std::string framed = kBanner + Echo(cmd) + "hi\n\n(ExitCode = 0)\n";
  // Opening /dev/full succeeds, but writes to it fail for lack of space. The command still runs,
  // its own code 0 stands in the exit line, and only the driver's result becomes -1, seen as 255.
  HostRun run = RunHost({cmd, "0", "/dev/full"}, Folder());
  EXPECT_EQ(run.exit_code, 255);
  EXPECT_EQ(run.console, framed);
}

TEST_F(DriverTest, ClosedStandardDescriptorsNeverTakeTheOutputFile) {
  const std::string runhost = ShWord((test::StageDir() / "runhost").string());
  const std::string cmd = Sh("echo hi");
  const std::string framed = kBanner + Echo(cmd) + "hi\n\n(ExitCode = 0)\n";
  // A new descriptor takes the lowest free number. With standard output closed the output file
  // could become descriptor 1 and receive the console text as well, so the driver must fill these
  // places first.
  for (const std::string closing : {">&-", "<&-", "2>&-", "<&- >&- 2>&-"}) {
    SCOPED_TRACE(closing);
    // A file left by the previous round would otherwise pass for this round's result.
    std::filesystem::remove(dir_ / "out.txt");
    SpawnRequest req;
    req.program = "/bin/sh";
    req.argv = {"sh", "-c", "exec " + runhost + " " + ShWord(cmd) + " 0 out.txt " + closing};
    req.work_folder = Folder();
    SpawnResult sh = Spawn(req);
    ASSERT_GT(sh.pid, 0);
    EXPECT_EQ(WaitForChild(sh.pid), 0);
    EXPECT_EQ(test::ReadFile(dir_ / "out.txt"), framed);
  }
}

}  // namespace
}  // namespace mrv
