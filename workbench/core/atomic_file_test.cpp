#include "core/atomic_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <random>
#include <thread>

#include "tests/support/test_support.h"

namespace mrv {
namespace {

TEST(AtomicFile, ReplacesContentsAndKeepsMode) {
  test::TempDir dir;
  std::string path = dir / "a.ini";
  test::WriteFile(path, "old");
  ::chmod(path.c_str(), 0600);
  ASSERT_TRUE(WriteFileAtomic(path, std::string("new\0bytes", 9)));
  EXPECT_EQ(test::ReadFile(path), std::string("new\0bytes", 9));
  struct stat st {};
  ::stat(path.c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Pieces are written one after the other, empty ones included.
  ASSERT_TRUE(WriteFileAtomic(path, std::vector<std::string_view>{"a\r\n", "", "bc"}));
  EXPECT_EQ(test::ReadFile(path), "a\r\nbc");
  // No temporary file is left behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(AtomicFile, FailureLeavesOldFileAndNoTemporary) {
  test::TempDir dir;
  EXPECT_FALSE(WriteFileAtomic(dir / "missing/a.ini", "x"));
  EXPECT_EQ(errno, ENOENT);
  // A target that is a folder cannot be replaced: the rename fails after the data was written.
  std::filesystem::create_directory(dir / "target");
  EXPECT_FALSE(WriteFileAtomic(dir / "target", "x"));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "target"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

size_t EntriesIn(const std::string& folder) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder),
                                           std::filesystem::directory_iterator()));
}

// Writers killed at random moments leave at most their last temporary file, and the next
// write removes it; the file is always one whole version.
TEST(AtomicFile, KilledWritersLeaveNoTemporaries) {
  test::TempDir dir;
  const std::string path = dir / "Morvane.ini";
  const std::string a(1 << 20, 'a'), b(1 << 20, 'b');
  std::mt19937 rng(14);
  for (int kill = 0; kill < 150; ++kill) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (int i = 0;; ++i) WriteFileAtomic(path, i % 2 ? a : b);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % 4000));
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
  const std::string now = test::ReadFile(path);
  EXPECT_TRUE(now.empty() || now == a || now == b);
  ASSERT_TRUE(WriteFileAtomic(path, "last"));
  EXPECT_EQ(EntriesIn(dir.path()), 1u);
  EXPECT_EQ(test::ReadFile(path), "last");
}

TEST(AtomicFile, OnlyStaleTemporariesOfTheTargetAreRemoved) {
  test::TempDir dir;
  const std::string path = dir / "a.ini";
  const std::string stale = path + ".tmp0badf00d", held = path + ".tmp12345678";
  // Not ours: another name, another pattern, a folder.
  const std::string others[] = {dir / "b.ini.tmp0badf00d", path + ".tmp0BADF00D",
                                path + ".tmp0badf00", path + ".tmp0badf00dd"};
  for (const std::string& f : {stale, held}) test::WriteFile(f, "x");
  for (const std::string& f : others) test::WriteFile(f, "x");
  std::filesystem::create_directory(path + ".tmpdeadbeef");
  // A live writer holds the lock on its temporary file.
  int fd = ::open(held.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  ASSERT_TRUE(WriteFileAtomic(path, "new"));
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_TRUE(std::filesystem::exists(held));
  for (const std::string& f : others) EXPECT_TRUE(std::filesystem::exists(f)) << f;
  EXPECT_TRUE(std::filesystem::is_directory(path + ".tmpdeadbeef"));
  ::close(fd);
  ASSERT_TRUE(WriteFileAtomic(path, "newer"));
  EXPECT_FALSE(std::filesystem::exists(held));
}

TEST(AtomicFile, SymbolicLinksStayLinks) {
  test::TempDir dir;
  std::filesystem::create_directory(dir / "real");
  test::WriteFile(dir / "real/a.ini", "old");
  ::chmod((dir / "real/a.ini").c_str(), 0600);
  // A relative link, a link to that link, and a link whose file does not exist yet.
  std::filesystem::create_symlink("real/a.ini", dir / "link.ini");
  std::filesystem::create_symlink(dir / "link.ini", dir / "link2.ini");
  std::filesystem::create_symlink("real/new.ini", dir / "dangling.ini");
  ASSERT_TRUE(WriteFileAtomic(dir / "link2.ini", "via two links"));
  ASSERT_TRUE(WriteFileAtomic(dir / "dangling.ini", "created"));
  for (const char* link : {"link.ini", "link2.ini", "dangling.ini"})
    EXPECT_TRUE(std::filesystem::is_symlink(dir / link)) << link;
  EXPECT_EQ(test::ReadFile(dir / "real/a.ini"), "via two links");
  EXPECT_EQ(test::ReadFile(dir / "real/new.ini"), "created");
  struct stat st {};
  ::stat((dir / "real/a.ini").c_str(), &st);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(EntriesIn(dir / "real"), 2u);
}

TEST(AtomicFile, ReadWholeFile) {
  test::TempDir dir;
  std::string out = "stale";
  EXPECT_FALSE(ReadWholeFile(dir / "none", out));
  EXPECT_TRUE(out.empty());
  std::string big(200000, 'x');
  test::WriteFile(dir / "big", big);
  ASSERT_TRUE(ReadWholeFile(dir / "big", out));
  EXPECT_EQ(out, big);
}

// A named pipe or a device at the path is refused at once instead of waiting for a writer
// (or reading a device without end).
TEST(AtomicFile, ReadWholeFileRefusesPipesAndDevicesWithoutWaiting) {
  test::TempDir dir;
  ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0);
  for (const std::string& path : {dir / "pipe", std::string("/dev/zero")}) {
    std::string out = "stale";
    errno = 0;
    EXPECT_FALSE(ReadWholeFile(path, out)) << path;
    EXPECT_EQ(errno, EINVAL) << path;
    EXPECT_TRUE(out.empty()) << path;
  }
}

}  // namespace
}  // namespace mrv
