#include "platform/single_instance.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QEventLoop>
#include <QTimer>
#include <chrono>
#include <filesystem>

#include "core/spawn.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

// A probe process started with its input on a pipe (the "lock" mode holds until it closes).
struct Probe {
  pid_t pid = -1;
  int input = -1;
  int output = -1;
};

Probe StartProbe(const std::vector<std::string>& args) {
  int in[2], out[2];
  EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
  EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
  SpawnRequest req;
  req.program = MRV_INSTANCE_PROBE;
  req.argv = {"mrv_instance_probe"};
  req.argv.insert(req.argv.end(), args.begin(), args.end());
  req.stdin_fd = in[0];
  req.stdout_fd = out[1];
  SpawnResult r = Spawn(req);
  EXPECT_GT(r.pid, 0);
  close(in[0]);
  close(out[1]);
  return {r.pid, in[1], out[0]};
}

// Runs the event loop until the probe ends; its exit code, or -1 after timeout_ms.
int Serve(Probe& p, int timeout_ms = 15000) {
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    int status = 0;
    if (waitpid(p.pid, &status, WNOHANG) == p.pid) {
      close(p.input);
      close(p.output);
      return ExitCodeFromStatus(status);
    }
    usleep(2000);
  }
  kill(p.pid, SIGKILL);
  waitpid(p.pid, nullptr, 0);
  return -1;
}

int RunProbe(const std::vector<std::string>& args, int timeout_ms = 15000) {
  Probe p = StartProbe(args);
  return Serve(p, timeout_ms);
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  void SetUp() override { test::EnsureApplication(); }
  test::TempDir dir_;
  std::string folder_ = dir_ / "morvane";
};

TEST_F(SingleInstanceTest, ASecondStartHandsOverAndWaitsForTheHandler) {
  SingleInstance first(folder_);
  ASSERT_EQ(first.TryAcquire(), InstanceRole::First);
  std::vector<InstanceMessage> got;
  Probe probe;
  bool sender_waited = false;
  ASSERT_TRUE(first.Listen([&](const InstanceMessage& m) {
    got.push_back(m);
    if (m.tag != kOpenRequestTag) return;
    // A handler that takes a while, as a build does, running the loop meanwhile.
    QEventLoop loop;
    QTimer::singleShot(300, &loop, &QEventLoop::quit);
    loop.exec();
    sender_waited = waitpid(probe.pid, nullptr, WNOHANG) == 0;
  }));
  probe = StartProbe({"send", folder_, "/work/a b/x.mak"});
  EXPECT_EQ(Serve(probe), 0);
  EXPECT_TRUE(sender_waited);
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0], (InstanceMessage{kBringToFrontTag, ""}));
  EXPECT_EQ(got[1], (InstanceMessage{kOpenRequestTag, std::string("/work/a b/x.mak\0", 16)}));
  EXPECT_EQ(OpenRequestPath(got[1].payload), "/work/a b/x.mak");

  // Without an argument only the bring-to-front request goes.
  got.clear();
  EXPECT_EQ(RunProbe({"send", folder_}), 0);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].tag, kBringToFrontTag);
}

// The instance's own request (the make file of its command line) takes its turn with the
// messages of second starts: asked for while one is handled, it waits for it; a message that
// comes while it runs waits for it in turn.
TEST_F(SingleInstanceTest, TheInstancesOwnRequestTakesItsTurn) {
  SingleInstance first(folder_);
  ASSERT_EQ(first.TryAcquire(), InstanceRole::First);
  std::vector<std::string> order;
  auto run_loop_for = [](int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
  };
  Probe later;
  bool later_came_to_front = false;
  auto own = [&] {
    order.push_back("own start");
    later = StartProbe({"send", folder_, "b.mak"});
    // Its bring-to-front request is served at once; the open request right after it waits.
    for (int i = 0; i < 500 && !later_came_to_front; ++i) run_loop_for(10);
    run_loop_for(300);
    order.push_back("own end");
  };
  ASSERT_TRUE(first.Listen([&](const InstanceMessage& m) {
    if (m.tag == kBringToFrontTag) {
      later_came_to_front = later.pid > 0;
      return;
    }
    const std::string path = OpenRequestPath(m.payload);
    order.push_back(path + " start");
    if (path == "a.mak") HandleOwnRequest(own);
    run_loop_for(200);
    order.push_back(path + " end");
  }));
  Probe a = StartProbe({"send", folder_, "a.mak"});
  EXPECT_EQ(Serve(a), 0);
  for (int i = 0; i < 500 && later.pid <= 0; ++i) run_loop_for(10);
  ASSERT_GT(later.pid, 0) << "the own request did not run";
  EXPECT_EQ(Serve(later), 0);
  EXPECT_TRUE(later_came_to_front);
  EXPECT_EQ(order, (std::vector<std::string>{"a.mak start", "a.mak end", "own start", "own end",
                                             "b.mak start", "b.mak end"}));

  // With nothing being handled it runs at once.
  bool ran = false;
  HandleOwnRequest([&] { ran = true; });
  EXPECT_TRUE(ran);
}

TEST_F(SingleInstanceTest, TheLockIsHeldForTheLifeOfTheFirstProcessOnly) {
  Probe holder = StartProbe({"lock", folder_});
  char word[6] = {};
  ASSERT_EQ(read(holder.output, word, 5), 5);
  EXPECT_STREQ(word, "first");
  {
    SingleInstance second(folder_);
    EXPECT_EQ(second.TryAcquire(), InstanceRole::Second);
  }
  close(holder.input);  // the holder ends
  holder.input = open("/dev/null", O_RDONLY);
  EXPECT_EQ(Serve(holder), 0);
  // A socket left by an instance that died is replaced.
  SingleInstance next(folder_);
  ::unlink(next.socket_path().c_str());
  test::WriteFile(next.socket_path(), "stale");
  EXPECT_EQ(next.TryAcquire(), InstanceRole::First);
  EXPECT_TRUE(next.Listen([](const InstanceMessage&) {}));
  EXPECT_EQ(RunProbe({"send", folder_}), 0);
}

TEST_F(SingleInstanceTest, TheGuardMayGoWhileAHandlerRuns) {
  auto first = std::make_unique<SingleInstance>(folder_);
  ASSERT_EQ(first->TryAcquire(), InstanceRole::First);
  ASSERT_TRUE(first->Listen([&](const InstanceMessage&) { first.reset(); }));
  EXPECT_EQ(RunProbe({"send", folder_}), 7);  // closed without a reply
  SingleInstance next(folder_);
  EXPECT_EQ(next.TryAcquire(), InstanceRole::First);
}

TEST_F(SingleInstanceTest, NoRunningInstanceMeansNoConnection) {
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendToRunningInstance(folder_, {{kBringToFrontTag, ""}}, 200),
            HandOverResult::NoInstance);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  // Holds the lock and takes connections, but never serves them: the first reply does not
  // come in time, and the second start says so.
  SingleInstance locked_only(folder_);
  ASSERT_EQ(locked_only.TryAcquire(), InstanceRole::First);
  EXPECT_EQ(RunProbe({"send", folder_, "x.mak"}), 7);
}

TEST_F(SingleInstanceTest, BadPeersAreDroppedWithoutBlockingTheWindow) {
  SingleInstance first(folder_);
  ASSERT_EQ(first.TryAcquire(), InstanceRole::First);
  std::vector<InstanceMessage> got;
  ASSERT_TRUE(first.Listen([&](const InstanceMessage& m) { got.push_back(m); }, 500));
  // The slow peer sits on half a header while a proper second start is served.
  Probe slow = StartProbe({"slow", folder_});
  Probe garbage = StartProbe({"garbage", folder_});
  Probe big = StartProbe({"big", folder_});
  EXPECT_EQ(RunProbe({"send", folder_, "y.mak"}), 0);
  EXPECT_EQ(waitpid(slow.pid, nullptr, WNOHANG), 0);  // still connected
  EXPECT_EQ(Serve(garbage), 0);
  EXPECT_EQ(Serve(big), 0);
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(Serve(slow), 0);  // dropped at its deadline
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(OpenRequestPath(got[1].payload), "y.mak");
}

// Second starts that come before the first instance serves wait in the backlog, a crowd of
// stalled peers beyond the connection cap makes room for them, and open requests are handled
// one after the other, never nested, while bring-to-front requests come through at once.
TEST_F(SingleInstanceTest, EverySecondStartIsAnsweredInTurn) {
  SingleInstance first(folder_);
  ASSERT_EQ(first.TryAcquire(), InstanceRole::First);
  Probe stalled = StartProbe({"stall", folder_, std::to_string(kMaxInstanceConnections + 6)});
  char word[8] = {};
  ASSERT_EQ(read(stalled.output, word, 7), 7);
  ASSERT_STREQ(word, "stalled");
  constexpr int kStarts = 30;
  std::vector<Probe> starts;
  for (int i = 0; i < kStarts; ++i)
    starts.push_back(StartProbe({"send", folder_, "/p/" + std::to_string(i) + ".mak"}));

  int open_requests = 0, bring = 0, depth = 0, deepest = 0, bring_during_request = 0;
  Probe late;
  const auto begin = std::chrono::steady_clock::now();
  // A message deadline far beyond the test's bound: only making room lets the starts in.
  ASSERT_TRUE(first.Listen(
      [&](const InstanceMessage& m) {
        if (m.tag == kBringToFrontTag) {
          ++bring;
          if (depth > 0) ++bring_during_request;
          return;
        }
        ++open_requests;
        deepest = std::max(deepest, ++depth);
        QEventLoop loop;  // a handler that takes a while, serving events meanwhile
        if (open_requests == 1) {
          // A start without arguments during the request: its window comes up at once.
          late = StartProbe({"send", folder_});
          QTimer poll;
          QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (bring_during_request > 0) loop.quit();
          });
          poll.start(5);
          QTimer::singleShot(5000, &loop, &QEventLoop::quit);
          loop.exec();
        } else {
          QTimer::singleShot(30, &loop, &QEventLoop::quit);
          loop.exec();
        }
        --depth;
      },
      60000));
  for (Probe& p : starts) EXPECT_EQ(Serve(p, 30000), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(20));
  EXPECT_EQ(Serve(late), 0);
  EXPECT_EQ(open_requests, kStarts);
  EXPECT_EQ(bring, kStarts + 1);
  EXPECT_EQ(deepest, 1);
  EXPECT_GT(bring_during_request, 0);
  close(stalled.input);
  stalled.input = open("/dev/null", O_RDONLY);
  EXPECT_EQ(Serve(stalled), 0);
}

// With the runtime folder and the temp folder's both taken by another user, the guard lives in
// a folder of ours under the cache folder; with that unsafe too there is none.
TEST_F(SingleInstanceTest, TheGuardFallsBackToTheCacheFolder) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to make folders of another user";
  namespace fs = std::filesystem;
  const fs::path runtime = dir_.path() / "run", tmp = dir_.path() / "tmp";
  const fs::path cache = dir_.path() / "home/.cache";
  fs::create_directories(runtime);
  fs::create_directories(tmp);
  fs::create_directories(cache.parent_path());  // the home folder; its .cache is made
  const std::string theirs_tmp = (tmp / ("morvane-" + std::to_string(geteuid()))).string();
  for (const std::string& taken : {(runtime / "morvane").string(), theirs_tmp}) {
    fs::create_directory(taken);
    ASSERT_EQ(chown(taken.c_str(), 65534, 65534), 0);
    chmod(taken.c_str(), 0700);
  }
  struct Env {
    const char* name;
    std::string old;
    bool had;
  };
  std::vector<Env> saved;
  for (const char* n : {"XDG_RUNTIME_DIR", "TMPDIR", "XDG_CACHE_HOME", "HOME"})
    saved.push_back({n, getenv(n) ? getenv(n) : "", getenv(n) != nullptr});
  setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
  setenv("TMPDIR", tmp.c_str(), 1);
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", (dir_.path() / "home").c_str(), 1);

  auto line_of = [](Probe& p) {
    std::string line;
    char c;
    while (read(p.output, &c, 1) == 1 && c != '\n') line += c;
    return line;
  };
  Probe a = StartProbe({"guard", "-"});
  const std::string a_line = line_of(a);
  Probe b = StartProbe({"guard", "-"});
  const std::string b_line = line_of(b);
  EXPECT_EQ(a_line.rfind("first " + cache.string() + "/morvane-", 0), 0u) << a_line;
  EXPECT_EQ(b_line, "second " + a_line.substr(6));
  EXPECT_EQ(fs::status(cache).permissions() & fs::perms::all, fs::perms::owner_all);
  for (Probe* p : {&a, &b}) {
    close(p->input);
    p->input = open("/dev/null", O_RDONLY);
    EXPECT_EQ(Serve(*p), 0);
  }
  // A cache folder that others may write in is no place for it.
  chmod(cache.c_str(), 0777);
  Probe c = StartProbe({"guard", "-"});
  EXPECT_EQ(line_of(c), "none");
  close(c.input);
  c.input = open("/dev/null", O_RDONLY);
  EXPECT_EQ(Serve(c), 0);

  for (const Env& e : saved) {
    if (e.had)
      setenv(e.name, e.old.c_str(), 1);
    else
      unsetenv(e.name);
  }
}

TEST_F(SingleInstanceTest, AnotherUsersProcessIsNotServed) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  SingleInstance first(folder_);
  ASSERT_EQ(first.TryAcquire(), InstanceRole::First);
  int calls = 0;
  ASSERT_TRUE(first.Listen([&](const InstanceMessage&) { ++calls; }));
  EXPECT_EQ(RunProbe({"nobody", folder_}), 6);  // the private folder keeps it out
  // Even with the folder and socket opened up, the peer check refuses it.
  chmod(dir_.path().c_str(), 0711);
  chmod(folder_.c_str(), 0711);
  chmod(first.socket_path().c_str(), 0777);
  EXPECT_EQ(RunProbe({"nobody", folder_}), 0);
  EXPECT_EQ(calls, 0);
}

TEST_F(SingleInstanceTest, TheFolderMustBeOursPrivateAndReal) {
  namespace fs = std::filesystem;
  EXPECT_TRUE(PrepareInstanceFolder(folder_));
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  chmod(folder_.c_str(), 0755);
  EXPECT_TRUE(PrepareInstanceFolder(folder_));  // ours: tightened
  EXPECT_EQ(fs::status(folder_).permissions() & fs::perms::all, fs::perms::owner_all);
  fs::create_symlink(folder_, dir_ / "link");
  EXPECT_FALSE(PrepareInstanceFolder(dir_ / "link"));
  SingleInstance via_link(dir_ / "link");
  EXPECT_EQ(via_link.TryAcquire(), InstanceRole::Unguarded);
  if (geteuid() == 0) {
    fs::create_directory(dir_ / "theirs");
    ASSERT_EQ(chown((dir_ / "theirs").c_str(), 65534, 65534), 0);
    EXPECT_FALSE(PrepareInstanceFolder(dir_ / "theirs"));
  }
  // The runtime folder when there is one, else a folder of ours under the temp folder.
  std::string saved = getenv("XDG_RUNTIME_DIR") ? getenv("XDG_RUNTIME_DIR") : "";
  setenv("XDG_RUNTIME_DIR", dir_.path().c_str(), 1);
  EXPECT_EQ(InstanceFolder(), dir_ / "morvane");
  unsetenv("XDG_RUNTIME_DIR");
  setenv("TMPDIR", dir_.path().c_str(), 1);
  EXPECT_EQ(InstanceFolder(), dir_ / ("morvane-" + std::to_string(geteuid())));
  // A runtime folder too deep for a socket address is passed over.
  const fs::path deep = dir_.path() / std::string(100, 'd');
  fs::create_directories(deep);
  setenv("XDG_RUNTIME_DIR", deep.c_str(), 1);
  EXPECT_EQ(InstanceFolder(), dir_ / ("morvane-" + std::to_string(geteuid())));
  unsetenv("XDG_RUNTIME_DIR");
  unsetenv("TMPDIR");
  if (!saved.empty()) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

}  // namespace
}  // namespace mrv
