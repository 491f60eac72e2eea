/*
 * Checks program lookup, environment block splitting and process starting against real files,
 * processes and descriptors. The tests put small shell scripts into temporary folders, start
 * programs, and then read what these wrote or ask the kernel about them. Some tests change state
 * of the whole test process, such as the signal mask, the current folder or a standard descriptor,
 * and put it back after the part that needs it.
 */
#include "core/spawn.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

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

}  // namespace
}  // namespace mrv
