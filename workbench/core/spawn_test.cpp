#include "core/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <set>
#include <thread>

#include "tests/support/test_support.h"

namespace mrv {
namespace {

// The mode is set with chmod after writing because chmod, unlike file creation, is not subject to
// the umask.
void WriteProgram(const std::filesystem::path& path, mode_t mode) {
  test::WriteFile(path, "#!/bin/sh\n");
  chmod(path.c_str(), mode);
}

TEST(FindProgram, FolderFirstThenPathExecutableFilesOnly) {
  test::TempDir work, bin1, bin2;
  WriteProgram(work.path() / "both", 0755);
  WriteProgram(bin1.path() / "both", 0755);
  WriteProgram(bin1.path() / "plain", 0644);  // not executable: skipped, later ones still count
  WriteProgram(bin2.path() / "plain", 0755);
  // The only match cannot be executed, so the lookup reports EACCES: that error is remembered and
  // outlasts the ENOENT of the folders searched after it.
  WriteProgram(bin1.path() / "onlyplain", 0644);
  std::filesystem::create_directories(work.path() / "adir");
  WriteProgram(bin2.path() / "adir",
               0755);  // a folder of that name in the work folder is no program
  WriteProgram(work.path() / "sub" / "tool", 0755);
  // The double colon makes an empty entry between the two folders, which stands for the work
  // folder. "plain" thus fails in bin1, misses in the work folder again and is found in bin2.
  std::string path = bin1.path().string() + "::" + bin2.path().string();
  struct Row {
    std::string name, path;
    int error;
  } rows[] = {
      {"both", work / "both", 0},
      {"plain", bin2 / "plain", 0},
      {"adir", bin2 / "adir", 0},
      {"onlyplain", "", EACCES},
      {"missing", "", ENOENT},
      {"", "", ENOENT},
      {"sub/tool", work / "sub/tool", 0},
      {bin2 / "plain", bin2 / "plain", 0},
      {bin1 / "plain", "", EACCES},
      {"sub/missing", "", ENOENT},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ProgramLookup found = FindProgram(r.name, work.path().string(), path.c_str());
    EXPECT_EQ(found.path, r.path);
    EXPECT_EQ(found.error, r.error);
  }
}

TEST(Spawn, EnvironmentBlockEntriesInOrder) {
  using V = std::vector<std::string>;
  // Lengths are given explicitly because a string built from the bare literal would end at its
  // first NUL. In the last row the second NUL, at index 4, is an empty entry that ends the block,
  // so B=2 is dropped.
  struct Row {
    std::string block;
    V entries;
  } rows[] = {
      {std::string("A=1\0B=x y\0\0", 11), {"A=1", "B=x y"}},
      {std::string("A=1\0", 4), {"A=1"}},
      {std::string("A=1"), {"A=1"}},
      {std::string("\0", 1), {}},
      {"", {}},
      {std::string("A=1\0\0B=2\0\0", 10), {"A=1"}},
  };
  for (const auto& r : rows) EXPECT_EQ(SplitEnvironmentBlock(r.block), r.entries);
}

// The signal mask this test process runs with now, as /proc shows it. A test runner may start
// us with signals blocked; started programs must get that mask, not ours of the moment.
static std::string OwnSigBlkLine() {
  std::string status = test::ReadFile("/proc/self/status");
  size_t at = status.find("SigBlk:");
  // The + 1 keeps the line break, so the result can be compared directly with a line that grep
  // prints.
  return status.substr(at, status.find('\n', at) - at + 1);
}

TEST(Spawn, StartedProgramGetsDefaultSignalsAndReportsExecErrors) {
  test::TempDir dir;
  // Read before SIGUSR1 is blocked below; read later, it would contain the very bit that must not
  // reach the child.
  const std::string startup_blocked = OwnSigBlkLine();
  struct sigaction ignore {
  }, old_pipe{};
  ignore.sa_handler = SIG_IGN;
  // An ignored signal stays ignored across exec, while a caught one is reset by exec itself, so
  // only ignoring shows that Spawn restores the defaults.
  sigaction(SIGPIPE, &ignore, &old_pipe);
  sigset_t usr1, old_mask;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(SIG_BLOCK, &usr1, &old_mask);

  SpawnRequest req;
  req.program = "/bin/sh";
  // With exec, grep takes the shell's place, and /proc/self is then grep's own status. The
  // relative output file also shows that the work folder was entered.
  req.argv = {"sh", "-c", "exec grep -E '^Sig(Ign|Blk)' /proc/self/status > signals.txt"};
  req.work_folder = dir.path().string();
  SpawnResult child = Spawn(req);
  ASSERT_GT(child.pid, 0);
  EXPECT_EQ(WaitForChild(child.pid), 0);
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGPIPE, &old_pipe, nullptr);
  EXPECT_EQ(test::ReadFile(dir.path() / "signals.txt"),
            startup_blocked + "SigIgn:\t0000000000000000\n");

  // The three failures arise at different steps: executing a missing file, changing to a missing
  // folder although the program exists, and executing a folder.
  struct Row {
    std::string program, folder;
    int error;
  } rows[] = {
      {"/no/such/program", "", ENOENT},
      {"/bin/sh", (dir.path() / "gone").string(), ENOENT},
      {dir.path().string(), "", EACCES},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.program + " in " + r.folder);
    // When detached, the error comes from a grandchild; it still reaches the caller through the
    // report pipe that both forks inherit.
    for (bool detached : {false, true}) {
      SpawnRequest bad;
      bad.program = r.program;
      bad.argv = {r.program};
      bad.work_folder = r.folder;
      bad.detached = detached;
      SpawnResult result = Spawn(bad);
      EXPECT_EQ(result.pid, -1);
      EXPECT_EQ(result.error, r.error);
    }
  }
}

// A work folder given relative to the caller's folder: the program found in it still runs,
// although the child changes into that folder before it executes the program.
TEST(Spawn, ProgramFoundInARelativeWorkFolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "proj");
  test::WriteFile(dir.path() / "proj/tool", "#!/bin/sh\npwd > where.txt\n");
  chmod((dir.path() / "proj/tool").c_str(), 0755);
  std::filesystem::path saved = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  // Returns the relative path "proj/tool". After the child's change into proj that would mean
  // proj/proj/tool, so Spawn has to make it absolute beforehand.
  ProgramLookup found = FindProgram("tool", "proj", nullptr);
  ASSERT_EQ(found.error, 0);
  SpawnRequest req;
  req.program = found.path;
  req.argv = {"tool"};
  req.work_folder = "proj";
  SpawnResult child = Spawn(req);
  // Spawn returns only once the program has been executed or has failed, so the child no longer
  // needs the caller's folder. Restoring it before the ASSERT keeps a failure from leaving later
  // tests in the temporary folder.
  std::filesystem::current_path(saved);
  ASSERT_GT(child.pid, 0) << child.error;
  EXPECT_EQ(WaitForChild(child.pid), 0);
  EXPECT_EQ(test::ReadFile(dir.path() / "proj/where.txt"),
            std::filesystem::canonical(dir.path() / "proj").string() + "\n");
}

TEST(Spawn, NewProcessGroupIsLedByTheProgram) {
  for (bool own : {false, true}) {
    SCOPED_TRACE(own);
    SpawnRequest req;
    req.program = "/bin/sleep";
    // Five seconds keep the process alive for the group query; it is killed right after, so the
    // test does not wait that long.
    req.argv = {"sleep", "5"};
    req.new_process_group = own;
    SpawnResult child = Spawn(req);
    ASSERT_GT(child.pid, 0);
    // No race here: the child sets its group before it executes the program, and Spawn returns
    // after that.
    EXPECT_EQ(getpgid(child.pid), own ? child.pid : getpgrp());
    kill(child.pid, SIGKILL);
    // Reaps the killed child so that no zombie stays behind; the exit code, 128 + 9 = 137, is of
    // no interest.
    WaitForChild(child.pid);
  }
}

// A closed standard descriptor gets the null device, so the next file opened cannot take
// its number; open ones are left as they are.
TEST(Spawn, ClosedStandardDescriptorsGetTheNullDevice) {
  struct stat null_device;
  ASSERT_EQ(stat("/dev/null", &null_device), 0);
  for (int fd : {0, 1, 2}) {
    SCOPED_TRACE(fd);
    // Keeps the original file open under another number so that it can be put back at the end of
    // the round.
    int saved = dup(fd);
    ASSERT_GE(saved, 0);
    struct stat before, after;
    ASSERT_EQ(fstat(saved, &before), 0);
    OpenClosedStandardDescriptors();  // all open: nothing changes
    ASSERT_EQ(fstat(fd, &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    close(fd);
    OpenClosedStandardDescriptors();
    ASSERT_EQ(fstat(fd, &after), 0);
    // Device and inode number together identify a file, so equal pairs mean that fd now refers to
    // the null device.
    EXPECT_EQ(after.st_dev, null_device.st_dev);
    EXPECT_EQ(after.st_ino, null_device.st_ino);
    // open takes the lowest free number, so a result above 2 proves that 0, 1 and 2 are all in
    // use.
    int next = open("/dev/null", O_RDONLY | O_CLOEXEC);
    EXPECT_GT(next, 2);
    close(next);
    dup2(saved, fd);
    close(saved);
  }
}

void OnUsr1(int) {}

// The child runs in the caller's memory until it executes the program: a caller holding much
// memory starts programs as any other, and keeps its own handlers, mask and data.
TEST(Spawn, ACallerWithMuchMemoryKeepsItsHandlersMaskAndData) {
  const std::string startup_blocked = OwnSigBlkLine();
  const size_t size = size_t{256} << 20;
  void* held = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(held, MAP_FAILED);
  std::memset(held, 0x5a, size);
  struct sigaction usr1 {
  }, old_usr1{}, now{};
  usr1.sa_handler = OnUsr1;
  sigaction(SIGUSR1, &usr1, &old_usr1);
  sigset_t usr2, old_mask, mask_after;
  sigemptyset(&usr2);
  sigaddset(&usr2, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &usr2, &old_mask);

  test::TempDir dir;
  test::WriteFile(dir.path() / "nobang", "echo \"$0 $1 $X\" > out.txt\n");  // no "#!": sh runs it
  chmod((dir.path() / "nobang").c_str(), 0755);
  int out = open((dir / "stdout.txt").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(out, 0);
  SpawnRequest req;
  req.program = dir / "nobang";
  req.argv = {"nobang", "one"};
  req.environment = std::vector<std::string>{"X=exact"};
  req.work_folder = dir.path().string();
  SpawnResult child = Spawn(req);
  ASSERT_GT(child.pid, 0) << child.error;
  EXPECT_EQ(WaitForChild(child.pid), 0);

  req.program = "/bin/sh";
  req.argv = {"sh", "-c", "grep ^SigBlk /proc/self/status; env"};
  req.stdout_fd = out;
  child = Spawn(req);
  ASSERT_GT(child.pid, 0) << child.error;
  EXPECT_EQ(WaitForChild(child.pid), 0);
  close(out);

  sigaction(SIGUSR1, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &OnUsr1);
  pthread_sigmask(SIG_SETMASK, nullptr, &mask_after);
  EXPECT_TRUE(sigismember(&mask_after, SIGUSR2));
  pthread_sigmask(SIG_SETMASK, &old_mask, nullptr);
  sigaction(SIGUSR1, &old_usr1, nullptr);
  const auto* bytes = static_cast<const unsigned char*>(held);
  EXPECT_TRUE(bytes[0] == 0x5a && bytes[size / 2] == 0x5a && bytes[size - 1] == 0x5a);
  munmap(held, size);

  EXPECT_EQ(test::ReadFile(dir.path() / "out.txt"), (dir / "nobang") + " one exact\n");
  const std::string seen = test::ReadFile(dir.path() / "stdout.txt");
  EXPECT_NE(seen.find(startup_blocked), std::string::npos) << seen;  // without SIGUSR2
  EXPECT_NE(seen.find("\nX=exact\n"), std::string::npos) << seen;
  EXPECT_EQ(seen.find("HOME="), std::string::npos) << seen;
}

std::set<int> OpenDescriptors(pid_t pid) {
  std::set<int> fds;
  for (const auto& entry :
       std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd"))
    fds.insert(std::stoi(entry.path().filename().string()));
  return fds;
}

TEST(Spawn, OnlyStandardAndKeptDescriptorsReachTheProgram) {
  int leak[2], kept[2];
  ASSERT_EQ(pipe(leak), 0);  // without close-on-exec: must not reach the program
  ASSERT_EQ(pipe2(kept, O_CLOEXEC), 0);
  ASSERT_GE(dup3(kept[0], 57, O_CLOEXEC), 0);  // kept although close-on-exec is set
  SpawnRequest req;
  req.program = "/bin/sleep";
  req.argv = {"sleep", "5"};
  req.keep_fds = {57};
  SpawnResult child = Spawn(req);
  ASSERT_GT(child.pid, 0) << child.error;
  // sleep may open a file of its own for a moment while it starts.
  const std::set<int> expected{0, 1, 2, 57};
  std::set<int> seen;
  for (int i = 0; i < 200 && (seen = OpenDescriptors(child.pid)) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(seen, expected);
  auto link = [](const std::string& p) { return std::filesystem::read_symlink(p).string(); };
  EXPECT_EQ(link("/proc/" + std::to_string(child.pid) + "/fd/57"), link("/proc/self/fd/57"));
  EXPECT_EQ(fcntl(57, F_GETFD), FD_CLOEXEC);  // the caller's own flag is left as it was
  kill(child.pid, SIGKILL);
  WaitForChild(child.pid);
  for (int fd : {leak[0], leak[1], kept[0], kept[1], 57}) close(fd);
}

TEST(Spawn, DetachedProgramIsNoChildOfTheCaller) {
  test::TempDir dir;
  for (bool group : {false, true}) {
    SCOPED_TRACE(group);
    std::filesystem::remove(dir.path() / "ppid");
    SpawnRequest req;
    req.program = "/bin/sh";
    req.argv = {"sh", "-c",
                "echo $PPID $(cut -d' ' -f5 /proc/$$/stat) $$ > ppid.tmp; mv ppid.tmp ppid"};
    req.work_folder = dir.path().string();
    req.detached = true;
    req.new_process_group = group;
    SpawnResult child = Spawn(req);
    EXPECT_EQ(child.pid, 0);
    EXPECT_EQ(child.error, 0);
    // Nothing is left to reap: the intermediate process has been waited for.
    EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    for (int i = 0; i < 500 && !std::filesystem::exists(dir.path() / "ppid"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    long ppid = 0, pgid = 0, pid = 0;
    std::sscanf(test::ReadFile(dir.path() / "ppid").c_str(), "%ld %ld %ld", &ppid, &pgid, &pid);
    EXPECT_GT(pid, 0);
    EXPECT_NE(ppid, getpid());
    EXPECT_EQ(pgid == pid, group);
  }
}

// The new group takes the terminal over before the program runs, even for a caller in the
// background of its terminal.
TEST(Spawn, NewGroupBecomesTheTerminalsForegroundGroup) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  ASSERT_GE(master, 0);
  ASSERT_EQ(grantpt(master), 0);
  ASSERT_EQ(unlockpt(master), 0);
  const std::string slave_name = ptsname(master);
  pid_t session = fork();
  ASSERT_GE(session, 0);
  if (session == 0) {
    // A session of its own whose controlling terminal is the pty, run from a background group.
    if (setsid() < 0) _exit(10);
    int tty = open(slave_name.c_str(), O_RDWR | O_CLOEXEC);
    if (tty < 0 || ioctl(tty, TIOCSCTTY, 0) != 0) _exit(11);
    if (setpgid(0, 0) != 0 && errno != EPERM) _exit(12);
    pid_t helper = fork();
    if (helper == 0) {
      pause();
      _exit(0);
    }
    setpgid(helper, helper);
    if (tcsetpgrp(tty, helper) != 0) _exit(13);  // we are in the background now
    SpawnRequest req;
    req.program = "/bin/sleep";
    req.argv = {"sleep", "5"};
    req.new_process_group = true;
    req.foreground_tty = tty;
    SpawnResult child = Spawn(req);
    int code = child.pid <= 0 ? 14 : tcgetpgrp(tty) == child.pid ? 0 : 15;
    if (child.pid > 0) kill(child.pid, SIGKILL);
    kill(helper, SIGKILL);
    _exit(code);
  }
  EXPECT_EQ(WaitForChild(session), 0);
  close(master);
}

// Starts from several threads at once each get their own child, arguments and outcome.
TEST(Spawn, ThreadsStartProgramsAtTheSameTime) {
  test::TempDir dir;
  std::vector<std::thread> threads;
  std::vector<int> failures(4, 0);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      for (int i = 0; i < 25; ++i) {
        const std::string name = "t" + std::to_string(t) + "_" + std::to_string(i);
        SpawnRequest req;
        req.program = i % 5 == 4 ? "/no/such/program" : "/bin/sh";
        req.argv = {"sh", "-c", "echo $0 > \"$0\"; exit 3", name};
        req.work_folder = dir.path().string();
        SpawnResult r = Spawn(req);
        const bool ok = i % 5 == 4 ? r.pid == -1 && r.error == ENOENT
                                   : r.pid > 0 && WaitForChild(r.pid) == 3 &&
                                         test::ReadFile(dir.path() / name) == name + "\n";
        if (!ok) ++failures[t];
      }
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(failures, std::vector<int>(4, 0));
}

}  // namespace
}  // namespace mrv
