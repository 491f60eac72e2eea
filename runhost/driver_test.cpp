#include "runhost/driver.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <thread>

#include "core/quoting.h"
#include "core/spawn.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

const std::string kBanner =
    "Runhost Driver  Version 1.00\n"
    "Fenwarde: runs one command and relays its output\n"
    "\n";

std::string Sh(const std::string& script) { return "/bin/sh -c " + QuoteText(script); }

// The relay form of a text: carriage returns dropped, line feeds sent as 13.
std::string AsRelayed(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r') out += c == '\n' ? '\r' : c;
  return out;
}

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

struct HostRun {
  int exit_code = -1;
  std::string console;
  std::string relay;
  double seconds = 0;
};

// Runs the staged driver as a real process in `folder`. "{relay}" in an argument becomes the
// number of the relay pipe's write end, which is passed to the driver.
HostRun RunHost(std::vector<std::string> args, const std::string& folder,
                const HostOptions& opt = {}) {
  int console[2], relay[2], input[2];
  EXPECT_EQ(pipe2(console, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(relay, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(input, O_CLOEXEC), 0);
  EXPECT_EQ(write(input[1], opt.stdin_text.data(), opt.stdin_text.size()),
            static_cast<ssize_t>(opt.stdin_text.size()));
  close(input[1]);
  if (opt.nonblocking_relay) fcntl(relay[1], F_SETFL, O_NONBLOCK);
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
  auto start = std::chrono::steady_clock::now();
  SpawnResult child = Spawn(req);
  EXPECT_GT(child.pid, 0) << child.error;
  close(console[1]);
  close(relay[1]);
  close(input[0]);
  close(null_fd);
  if (opt.reader_gone) {
    close(relay[0]);
    relay[0] = -1;
  }
  if (opt.reader_delay_ms)
    std::this_thread::sleep_for(std::chrono::milliseconds(opt.reader_delay_ms));

  HostRun run;
  pollfd fds[2] = {{console[0], POLLIN, 0}, {relay[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.console, &run.relay};
  while (fds[0].fd >= 0 || fds[1].fd >= 0) {
    if (poll(fds, 2, -1) < 0) continue;
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[65536];
      ssize_t n = read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        sinks[i]->append(buf, static_cast<size_t>(n));
      } else {
        close(fds[i].fd);
        fds[i].fd = -1;
      }
    }
  }
  run.exit_code = WaitForChild(child.pid);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return run;
}

class DriverTest : public ::testing::Test {
 protected:
  std::string Folder() const { return std::filesystem::canonical(dir_.path()).string(); }
  std::string Echo(const std::string& command) const { return Folder() + ">" + command + "\n"; }
  test::TempDir dir_;
};

TEST(DriverArgs, NumbersAreReadLikeAtol) {
  struct Row {
    const char* text;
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
  EXPECT_FALSE(IsNullDevice(-1));
  close(null_fd);
  close(fds[0]);
  close(fds[1]);
}

TEST_F(DriverTest, BadUsageWritesNothingAndEndsWithMinusTwo) {
  std::vector<std::string> cases[] = {{}, {"true", "0", dir_ / "missing/out.txt"}};
  for (const auto& args : cases) {
    HostRun run = RunHost(args, Folder());
    EXPECT_EQ(run.exit_code, 254);  // -2
    EXPECT_EQ(run.console, "");
  }
}

TEST_F(DriverTest, FramesTheOutputOnEverySink) {
  const std::string out = "a\r\nb 100% done\n";
  const std::string cmd = Sh("printf 'a\\r\\nb 100%% done\\n'; exit 3");
  const std::string framed = kBanner + Echo(cmd) + out + "\n(ExitCode = 3)\n";

  HostRun relayed = RunHost({cmd, "1", "{relay}"}, Folder());
  EXPECT_EQ(relayed.exit_code, 3);
  EXPECT_EQ(relayed.console, framed);
  EXPECT_EQ(relayed.relay, AsRelayed(framed));
  const std::string tail = "\ra\rb 100% done\r\r(ExitCode = 3)\r";
  EXPECT_EQ(relayed.relay.substr(relayed.relay.size() - tail.size()), tail);

  // Flags that are no number are 0, and the target is then a file, emptied first.
  test::WriteFile(dir_ / "out.txt", std::string(5000, 'x'));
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
  HostRun run = RunHost({cmd, "15", "{relay}"}, Folder(), slow);
  EXPECT_EQ(run.exit_code, 6);
  EXPECT_EQ(run.relay, std::string(3000000, '\377'));
  slow.nonblocking_relay = true;
  run = RunHost({cmd, "15", "{relay}"}, Folder(), slow);
  EXPECT_EQ(run.relay.size(), 3000000u);

  HostOptions gone;
  gone.reader_gone = true;
  run = RunHost({cmd, "1", "{relay}"}, Folder(), gone);
  EXPECT_EQ(run.exit_code, 6);
  const std::string exit_line = "\n(ExitCode = 6)\n";
  EXPECT_EQ(run.console, kBanner + Echo(cmd) + std::string(3000000, '\377') + exit_line);
}

TEST_F(DriverTest, RelayNumberOfNoOpenDescriptorIsNoRelay) {
  // 3 and 4 are the numbers the driver's own capture pipe gets.
  for (const std::string fd : {"3", "4", "250"}) {
    SCOPED_TRACE(fd);
    HostRun run = RunHost({Sh("echo x"), "15", fd}, Folder());
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_EQ(run.console, "x\n");
  }
}

TEST_F(DriverTest, ChildThatClosesItsOutputEarlyAndRunsOn) {
  const std::string cmd = Sh("echo first; exec >&- 2>&-; sleep 0.3; exit 2");
  HostRun run = RunHost({cmd, "7", "{relay}"}, Folder());
  EXPECT_EQ(run.relay, "first\r\r(ExitCode = 2)\r");
  EXPECT_EQ(run.exit_code, 2);
}

}  // namespace
}  // namespace mrv
