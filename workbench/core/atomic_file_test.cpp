#include "core/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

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
                          std::filesystem::directory_iterator()), 1);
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
                          std::filesystem::directory_iterator()), 1);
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

}  // namespace
}  // namespace mrv
