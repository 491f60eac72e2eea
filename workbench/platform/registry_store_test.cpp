#include "platform/registry_store.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "core/mrv_error.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

const char kKey[] = "\\SOFTWARE\\Fenwarde\\Morvane";

std::string ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const MrvError& e) {
    return e.what();
  }
  return "(none)";
}

TEST(RegistryStore, DefaultPathFollowsXdgConfigHome) {
  const char* old = std::getenv("XDG_CONFIG_HOME");
  std::string saved = old ? old : "";
  setenv("XDG_CONFIG_HOME", "/x/conf", 1);
  EXPECT_EQ(RegistryStore::DefaultPath(), "/x/conf/Fenwarde/Morvane.reg");
  unsetenv("XDG_CONFIG_HOME");
  const char* old_home = std::getenv("HOME");
  std::string saved_home = old_home ? old_home : "";
  setenv("HOME", "/h/me", 1);
  EXPECT_EQ(RegistryStore::DefaultPath(), "/h/me/.config/Fenwarde/Morvane.reg");
  // Without HOME (a service or a bare CI job) the account's home folder is used.
  unsetenv("HOME");
  const passwd* pw = getpwuid(getuid());
  EXPECT_EQ(RegistryStore::DefaultPath(),
            std::string(pw ? pw->pw_dir : "/") + "/.config/Fenwarde/Morvane.reg");
  if (old_home) setenv("HOME", saved_home.c_str(), 1);
  RegistryStore::OverrideDefaultPath("/t/M.reg");
  EXPECT_EQ(RegistryStore().file_path(), "/t/M.reg");
  RegistryStore::OverrideDefaultPath("");
  if (old) setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
}

TEST(RegistryStore, OpensCreatesAndWritesKeys) {
  test::TempDir dir;
  std::string file = dir / "conf/Fenwarde/Morvane.reg";
  RegistryStore reg(file);
  EXPECT_FALSE(reg.OpenKey(kKey, false));
  EXPECT_FALSE(std::filesystem::exists(file));  // a failed open writes nothing
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  EXPECT_EQ(
      std::filesystem::status(dir / "conf/Fenwarde").permissions() & std::filesystem::perms::all,
      std::filesystem::perms::owner_all);
  EXPECT_EQ(test::ReadFile(file),
            "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n\r\n");
  reg.WriteInteger("Last_ApTreeIndex", 7);
  reg.WriteString("EditorProg", "C:\\a \"b\"");
  reg.WriteBool("ViewerAuto", true);
  reg.WriteExpandString("Path", "%HOME%/x");
  reg.WriteString("editorprog", "/usr/bin/geany");  // same value, other spelling

  RegistryStore other(file);
  ASSERT_TRUE(other.OpenKey("\\software\\FENWARDE", false));
  ASSERT_TRUE(other.OpenKey("Morvane", false));  // relative to the open key
  EXPECT_EQ(other.CurrentPath(), "\\software\\FENWARDE\\Morvane");
  EXPECT_EQ(other.GetValueNames(),
            (std::vector<std::string>{"Last_ApTreeIndex", "EditorProg", "ViewerAuto", "Path"}));
  EXPECT_EQ(other.ReadInteger("LAST_APTREEINDEX"), 7);
  EXPECT_EQ(other.ReadString("EditorProg"), "/usr/bin/geany");
  EXPECT_TRUE(other.ReadBool("ViewerAuto"));
  EXPECT_EQ(other.ReadString("Path"), "%HOME%/x");  // taken as it is, unexpanded
  EXPECT_EQ(other.GetDataType("Path"), RegDataType::ExpandString);
  EXPECT_EQ(other.GetDataSize("EditorProg"), 15);
  EXPECT_EQ(other.GetDataSize("Nothing"), -1);
  EXPECT_FALSE(other.ValueExists("Nothing"));
  EXPECT_TRUE(other.DeleteValue("viewerauto"));
  EXPECT_FALSE(reg.ValueExists("ViewerAuto"));

  // The erase at shutdown: the key with everything below it.
  reg.OpenKey("\\SOFTWARE\\Fenwarde\\Morvane\\Sub\\Deeper", true);
  reg.CloseKey();
  ASSERT_TRUE(reg.OpenKey("\\SOFTWARE\\Fenwarde", false));
  EXPECT_TRUE(reg.DeleteKey("Morvane"));
  EXPECT_FALSE(reg.KeyExists(kKey));
  EXPECT_FALSE(other.KeyExists("\\SOFTWARE\\Fenwarde\\Morvane\\Sub"));
  EXPECT_FALSE(reg.DeleteKey("Morvane"));
}

TEST(RegistryStore, TypedReadsAndTheirErrors) {
  test::TempDir dir;
  test::WriteFile(dir / "M.reg",
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n"
                  "\"Text\"=\"abcd\"\r\n"
                  "\"Short\"=\"1\"\r\n"
                  "\"Expand\"=hex(2):25,41,42,25,00\r\n"
                  "\"Num\"=dword:fffffffe\r\n"
                  "\"RawShort\"=hex(4):05,01\r\n"
                  "\"RawLong\"=hex(4):01,00,00,00,00\r\n"
                  "\"Bin\"=hex:01,02\r\n"
                  "\"EmptyBin\"=hex:\r\n"
                  "\"Big5\"=hex(5):00,00,00,01\r\n");
  RegistryStore reg(dir / "M.reg");
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  const std::string type = "' のデータ型が不正です", read = "' の取得に失敗しました";
  struct Row {
    std::string name, as_string, as_integer;
  } rows[] = {
      {"Text", "abcd", "'Text" + read},  // five bytes with its NUL
      {"Short", "1", "'Short" + type},   // fits four bytes, so its type is what fails
      {"Expand", "%AB%", "'Expand" + read},     {"Num", "'Num" + type, "-2"},
      {"RawShort", "'RawShort" + type, "261"},  {"RawLong", "'RawLong" + type, "'RawLong" + read},
      {"Bin", "'Bin" + type, "'Bin" + type},    {"EmptyBin", "", "'EmptyBin" + type},
      {"Big5", "'Big5" + type, "'Big5" + type}, {"Missing", "", "'Missing" + read},
  };
  for (const auto& r : rows) {
    std::string s;
    std::string err = ErrorOf([&] { s = reg.ReadString(r.name); });
    EXPECT_EQ(err == "(none)" ? s : err, r.as_string) << r.name;
    int32_t n = 0;
    err = ErrorOf([&] { n = reg.ReadInteger(r.name); });
    EXPECT_EQ(err == "(none)" ? std::to_string(n) : err, r.as_integer) << r.name;
  }
  EXPECT_EQ(reg.ReadBinaryData("Bin"), "\x01\x02");
  EXPECT_EQ(ErrorOf([&] { reg.ReadBinaryData("Text"); }), "'Text" + type);
  EXPECT_EQ(reg.GetDataType("Big5"), RegDataType::Unknown);
  EXPECT_EQ(reg.ReadRaw("Big5")->type, 5u);
}

TEST(RegistryStore, AShiftJisExportImportsUnderItsCodePage) {
  const CodePage saved = CodePage::Current();
  const CodePage sjis = CodePage::FromName("CP932");
  CodePage::SetCurrent(sjis);
  test::TempDir dir;
  // "表示" (95 5C 8E A6): its first character ends in the byte of a backslash.
  test::WriteFile(dir / "M.reg",
                  "REGEDIT4\r\n\r\n[HKEY_CURRENT_USER\\Software\\Fenwarde\\Morvane]\r\n"
                  "\"Tool1Title\"=\"\x95\x5c\x8e\xa6\"\r\n\"HotKey1\"=\"Ctrl+Alt+J\"\r\n");
  RegistryStore reg(dir / "M.reg");
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.ReadString("Tool1Title"), "\x95\x5c\x8e\xa6");
  EXPECT_EQ(ErrorOf([&] { reg.ReadInteger("HotKey1"); }),
            "'HotKey1" + sjis.FromUtf8("' の取得に失敗しました"));
  reg.WriteString("Tool2Title", "\x95\x5c");
  EXPECT_NE(test::ReadFile(dir / "M.reg").find("\"Tool2Title\"=\"\x95\x5c\"\r\n"),
            std::string::npos);
  CodePage::SetCurrent(saved);
}

TEST(RegistryStore, AnotherInstancesChangesAreKept) {
  test::TempDir dir;
  RegistryStore a(dir / "M.reg"), b(dir / "M.reg");
  ASSERT_TRUE(a.OpenKey(kKey, true));
  ASSERT_TRUE(b.OpenKey(kKey, false));
  b.ReadString("x");  // b has read the file before a writes
  a.WriteString("FromA", "1");
  b.WriteString("FromB", "2");
  RegistryStore c(dir / "M.reg");
  c.OpenKey(kKey, false);
  EXPECT_EQ(c.GetValueNames(), (std::vector<std::string>{"FromA", "FromB"}));
}

TEST(RegistryStore, ConcurrentWritersLoseNothing) {
  test::TempDir dir;
  std::string file = dir / "M.reg";
  constexpr int kWriters = 4, kEach = 25;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore reg(file);
      int bad = !reg.OpenKey(kKey, true);
      for (int i = 0; i < kEach; ++i) {
        try {
          reg.WriteInteger("w" + std::to_string(w) + "_" + std::to_string(i), i);
        } catch (const MrvError&) {
          bad = 1;
        }
      }
      _exit(bad);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  RegistryStore reg(file);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.GetValueNames().size(), static_cast<size_t>(kWriters * kEach));
}

// Eight writers at once, each taking the lock for every value: a writer waits for the lock in
// the kernel's queue, so none gives up while the others keep it busy.
TEST(RegistryStore, EightBusyWritersAreNeverRefused) {
  test::TempDir dir;
  std::string file = dir / "M.reg";
  constexpr int kWriters = 8, kEach = 150;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      RegistryStore reg(file);
      int refused = !reg.OpenKey(kKey, true);
      for (int i = 0; i < kEach; ++i) {
        try {
          reg.WriteInteger("w" + std::to_string(w) + "_" + std::to_string(i), i);
        } catch (const MrvError&) {
          ++refused;
        }
      }
      _exit(refused > 100 ? 100 : refused);
    }
    pids.push_back(pid);
  }
  int refused = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    refused += WEXITSTATUS(status);
  }
  EXPECT_EQ(refused, 0);
  RegistryStore reg(file);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_EQ(reg.GetValueNames().size(), static_cast<size_t>(kWriters * kEach));
}

// A writer that keeps taking the lock again leaves it free only for a moment each time: a
// waiter queued in the kernel gets it in those moments, where one that polled would rarely
// look at the right time (it was refused after 5 s under such load).
TEST(RegistryStore, AWaiterGetsTheLockInTheMomentsItIsFree) {
  test::TempDir dir;
  std::string file = dir / "M.reg";
  {
    RegistryStore reg(file);
    ASSERT_TRUE(reg.OpenKey(kKey, true));
  }
  constexpr int kCycles = 150;
  int started[2];
  ASSERT_EQ(::pipe(started), 0);
  pid_t hog = fork();
  ASSERT_GE(hog, 0);
  if (hog == 0) {
    // Holds the lock 10 ms at a time with a gap of 0.2 ms.
    int fd = ::open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC);
    ::flock(fd, LOCK_EX);
    (void)!::write(started[1], "x", 1);
    for (int i = 0; i < kCycles; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ::flock(fd, LOCK_UN);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      ::flock(fd, LOCK_EX);
    }
    _exit(0);
  }
  char c;
  ASSERT_EQ(::read(started[0], &c, 1), 1);
  RegistryStore reg(file);
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  int written = 0;
  int status = 0;
  while (::waitpid(hog, &status, WNOHANG) == 0) {
    try {
      reg.WriteInteger("n", written + 1);
      ++written;
    } catch (const MrvError&) {
    }
    // The next write comes a little later, as a user's do: it has to wait for a gap.
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
  }
  ::close(started[0]);
  ::close(started[1]);
  std::printf("writes done in %d gaps: %d\n", kCycles, written);
  EXPECT_GE(written, kCycles / 3);
}

// The wait has a deadline: a lock that another process keeps is given up on, and the write is
// refused (reported, nothing half-written); once it is free the next write goes through.
TEST(RegistryStore, ALockHeldTooLongRefusesTheWrite) {
  test::TempDir dir;
  std::string file = dir / "M.reg";
  RegistryStore reg(file);
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  int held = ::open((file + ".lock").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);  // another open file: the store's flock conflicts
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("x", 1); }), "'x' の設定に失敗しました");
  const double waited =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(waited, 4.9);
  EXPECT_LT(waited, 6.0);
  // Released while a writer waits: the waiter gets it at once.
  const auto again = std::chrono::steady_clock::now();
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    ::flock(held, LOCK_UN);
  });
  reg.WriteInteger("x", 2);
  release.join();
  const double second =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - again).count();
  EXPECT_GE(second, 0.2);
  EXPECT_LT(second, 1.0);
  EXPECT_EQ(reg.ReadInteger("x"), 2);
  ::close(held);
}

TEST(RegistryStore, AFileOfAnotherKindIsReadButNeverReplaced) {
  test::TempDir dir;
  const std::string text =
      "Windows Registry Editor Version 5.00\r\n\r\n"
      "[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\r\n\"EditorProg\"=\"vi\"\r\n";
  test::WriteFile(dir / "M.reg", text);
  RegistryStore reg(dir / "M.reg");
  EXPECT_FALSE(reg.Writable());
  ASSERT_TRUE(reg.OpenKey(kKey, true));  // exists, so it opens
  EXPECT_EQ(reg.ReadString("EditorProg"), "vi");
  EXPECT_EQ(ErrorOf([&] { reg.WriteString("EditorProg", "x"); }),
            "'EditorProg' の設定に失敗しました");
  EXPECT_FALSE(reg.OpenKey("\\SOFTWARE\\New", true));
  EXPECT_FALSE(reg.DeleteKey(kKey));
  EXPECT_EQ(test::ReadFile(dir / "M.reg"), text);
}

TEST(RegistryStore, ATruncatedFileKeepsWhatItHeldWhenRewritten) {
  test::TempDir dir;
  test::WriteFile(dir / "M.reg",
                  "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\n"
                  "\"EditorProg\"=\"vi\"\n\"HotKey1\"=\"Ctrl+Al");
  RegistryStore reg(dir / "M.reg");
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  EXPECT_FALSE(reg.ValueExists("HotKey1"));
  reg.WriteInteger("Last_ApTreeIndex", 3);
  std::string now = test::ReadFile(dir / "M.reg");
  EXPECT_NE(now.find("\"HotKey1\"=\"Ctrl+Al\r\n"), std::string::npos) << now;
  EXPECT_NE(now.find("\"EditorProg\"=\"vi\"\r\n"), std::string::npos) << now;
  EXPECT_EQ(reg.ReadInteger("Last_ApTreeIndex"), 3);
}

TEST(RegistryStore, NothingAfterANulByteIsLostByARewrite) {
  test::TempDir dir;
  using namespace std::string_literals;
  const std::string text =
      "REGEDIT4\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Fenwarde\\Morvane]\n\"EditorProg\"=\"v\0i\"\n"
      "\"Odd\0\"\n\"FilerProg\"=\"mc\"\n\n[HKEY_CURRENT_USER\\SOFTWARE\\Other]\n\"K\"=\"v\"\n"s;
  ASSERT_EQ(text.substr(text.size() - 5), "=\"v\"\n");
  test::WriteFile(dir / "M.reg", text);
  RegistryStore reg(dir / "M.reg");
  ASSERT_TRUE(reg.OpenKey(kKey, false));
  reg.WriteInteger("Last_ApTreeIndex", 3);
  RegistryStore again(dir / "M.reg");
  ASSERT_TRUE(again.OpenKey(kKey, false));
  EXPECT_EQ(again.ReadRaw("EditorProg")->data, std::string("v\0i\0", 4));
  EXPECT_EQ(again.ReadString("FilerProg"), "mc");
  EXPECT_EQ(again.ReadInteger("Last_ApTreeIndex"), 3);
  const std::string now = test::ReadFile(dir / "M.reg");
  EXPECT_NE(now.find(std::string("\"Odd\0\"\r\n", 8)), std::string::npos);
  ASSERT_TRUE(again.OpenKey("\\SOFTWARE\\Other", false));
  EXPECT_EQ(again.ReadString("K"), "v");
}

TEST(RegistryStore, AWriteThatCannotBeDoneThrowsAndLeavesTheKeyUnopened) {
  test::TempDir dir;
  std::string file = dir / "conf/Morvane.reg";
  RegistryStore reg(file);
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  // The folder is gone and a plain file stands in its place: nothing can be created there.
  std::filesystem::remove_all(dir / "conf");
  test::WriteFile(dir / "conf", "not a folder");
  EXPECT_EQ(ErrorOf([&] { reg.WriteInteger("Last_ApTreeIndex", 1); }),
            "'Last_ApTreeIndex' の設定に失敗しました");
  reg.CloseKey();
  EXPECT_FALSE(reg.OpenKey(kKey, true));
  EXPECT_EQ(reg.CurrentPath(), "");
  // A name that cannot be written back as itself is a failed write, not a corrupted file.
  RegistryStore fine(dir / "ok.reg");
  ASSERT_TRUE(fine.OpenKey(kKey, true));
  EXPECT_EQ(ErrorOf([&] { fine.WriteString("two\nlines", "x"); }),
            "'two\nlines' の設定に失敗しました");
}

TEST(RegistryStore, AnUpdateWritesTheFileOnceAtCommit) {
  test::TempDir dir;
  std::string file = dir / "M.reg";
  RegistryStore reg(file), other(file);
  ASSERT_TRUE(reg.OpenKey(kKey, true));
  other.OpenKey(kKey, false);
  reg.BeginUpdate();
  reg.WriteString("EditorProg", "geany");
  reg.WriteBool("ViewerAuto", false);
  EXPECT_EQ(reg.ReadString("EditorProg"), "geany");  // pending changes are read back
  EXPECT_FALSE(other.ValueExists("EditorProg"));     // but not yet in the file
  reg.CommitUpdate();
  EXPECT_EQ(other.ReadString("EditorProg"), "geany");
  EXPECT_FALSE(other.ReadBool("ViewerAuto"));

  // A group that cannot be written stores nothing and names its first value.
  reg.BeginUpdate();
  reg.WriteString("EditorOpt", "+%d %s");
  reg.WriteString("EditorProg", "kate");
  std::filesystem::remove(file);
  std::filesystem::create_directory(file);  // the file cannot be replaced now
  EXPECT_EQ(ErrorOf([&] { reg.CommitUpdate(); }), "'EditorOpt' の設定に失敗しました");
  std::filesystem::remove(file);
  {
    // Left open, an update is committed when the store goes.
    RegistryStore scoped(file);
    scoped.BeginUpdate();
    scoped.OpenKey(kKey, true);
    scoped.WriteInteger("Last_ApTreeIndex", 4);
  }
  EXPECT_EQ(other.ReadInteger("Last_ApTreeIndex"), 4);
  EXPECT_FALSE(other.ValueExists("EditorProg"));
}

}  // namespace
}  // namespace mrv
