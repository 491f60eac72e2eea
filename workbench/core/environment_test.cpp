#include "core/environment.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "core/mrv_error.h"

namespace mrv {
namespace {

const CodePage& Utf8() {
  static CodePage cp = CodePage::FromName("UTF-8");
  return cp;
}

ComposedEnvironment EnvOf(std::initializer_list<const char*> entries, const CodePage& cp = Utf8()) {
  ComposedEnvironment env(cp);
  for (const char* e : entries) env.Add(e);
  return env;
}

TEST(EnvEntry, NameAndValueAreTrimmedAroundTheFirstEquals) {
  struct Row {
    const char* entry;
    const char* name;
    const char* value;
  } rows[] = {
      {"", "", ""},
      {"=", "", ""},
      {"A", "", ""},
      {"AB", "", ""},
      {"A=", "A", ""},
      {"=x", "", "x"},
      {" A = b ", "A", "b"},
      {"A=B=C", "A", "B=C"},
      {"\tK\x01=\x1fv ", "K", "v"},
      {"=C:=C:\\", "", "C:=C:\\"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.entry);
    EXPECT_EQ(EnvEntryName(r.entry), r.name);
    EXPECT_EQ(EnvEntryValue(r.entry), r.value);
  }
}

TEST(EnvEntry, FirstPercentRefSpansTheFirstTwoSigns) {
  struct Row {
    const char* text;
    const char* ref;
  } rows[] = {
      {"", ""},       {"abc", ""},          {"50%", ""}, {"%A%", "%A%"}, {"x%A%y%B%", "%A%"},
      {"%%A%", "%%"}, {"a%b c%d", "%b c%"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(FirstPercentRef(r.text), r.ref);
  }
}

TEST(ExpandEnvRefs, FollowsTheScanRules) {
  ComposedEnvironment env =
      EnvOf({"PATH=/bin", "A= 1 ", "B=%A%", "C=%A%", "Path2=p2", "E=", "NOEQ"});
  struct Row {
    const char* text;
    const char* expanded;
  } rows[] = {
      {"%PATH%:x", "/bin:x"},
      {"%path%", "/bin"},   // names are case-blind
      {"[%A%]", "[1]"},     // the value is trimmed
      {"x%UNDEF%y", "xy"},  // an undefined name vanishes
      {"%NOEQ%", ""},       // an entry without "=" never matches
      {"%E%.", "."},
      {"%%A%", "%%A%"},            // adjacent signs stop at once
      {"%A%%%B%", "1%%B%"},        // ...also when they come later
      {"%A% %% %B%", "1 %% %B%"},  // the pair met first decides
      {"50%off %A%", "50A%"},      // a lone sign pairs with the next one
      {"%a%-%A%-%a%", "1-1-1"},    // every occurrence, case-blind
      {"%B%", "1"},                // values are scanned again from the front
      {"%A%%C%", "11"},            // a name may come back through another value
      {"%A", "%A"},
      {"%PATH%%Path2%", "/binp2"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(env.ExpandEnvRefs(r.text), r.expanded);
  }
}

TEST(ExpandEnvRefs, ASelfReferringValueIsExpandedOnceAndLeftThere) {
  ComposedEnvironment env = EnvOf({"P=%P%;/x", "X=%Y%", "Y=a%X%b", "H=/h", "LOOP=%LOOP%%%LOOP%"});
  struct Row {
    const char* text;
    const char* expanded;
  } rows[] = {
      {"%P%;/y", "%P%;/x;/y"},
      {"%P%:%H%", "%P%;/x:/h"},  // the scan goes on after the reference left in place
      {"%X%", "a%X%b"},          // through another variable
      {"%Y%", "a%Y%b"},
      {"%LOOP%", "%LOOP%%%LOOP%"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(env.ExpandEnvRefs(r.text), r.expanded);
  }
}

TEST(ExpandEnvRefs, AReferenceClosedByTheTextAfterAValueIsExpanded) {
  // A value that ends in an open "%NAME" pairs with the sign after it: the reference that
  // forms is an ordinary one and the expansion ends by itself.
  ComposedEnvironment env = EnvOf({"B=%B", "A=a %", "N=%X", "X=%N"});
  struct Row {
    const char* text;
    const char* expanded;
  } rows[] = {
      {"a%b%%x", "a%Bx"},      // %b% gives %B, whose sign pairs with the one after it
      {"%B%%%%", "%B"},        // each round takes one sign from the text after it
      {"%A%a%%x", "a a %%x"},  // the reference formed is A again; then "%%" stops
      {"%N%%%", "%X"},         // two names that hand the open sign back and forth
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_EQ(env.ExpandEnvRefs(r.text), r.expanded);
  }
}

TEST(ExpandEnvRefs, GrowthAndWorkAreBounded) {
  ComposedEnvironment env(Utf8());
  env.PutEnvEntry("D0=0123456789abcdef");
  for (int i = 1; i <= 40; ++i)
    env.PutEnvEntry("D" + std::to_string(i) + "=%D" + std::to_string(i - 1) + "%%D" +
                    std::to_string(i - 1) + "%");
  for (size_t i = 0; i < env.size(); ++i) EXPECT_LE(env[i].size(), 2u * 1024 * 1024 + 16);
  // A long value still expands where it is referred to once.
  env.PutEnvEntry("BIG=" + std::string(kEnvEntryLimit - 5, 'b'));
  EXPECT_EQ(env.ExpandEnvRefs("%BIG%").size(), kEnvEntryLimit - 5);
  // The text after the last replacement counts towards the bound too.
  ComposedEnvironment edge(Utf8());
  edge.PutEnvEntry("A=" + std::string(2 * 1024 * 1024 - 10, 'a'));
  edge.PutEnvEntry("B=" + std::string(20, 'b'));
  const std::string tailed = "%A%%B%" + std::string(100, 'y');
  EXPECT_LE(edge.ExpandEnvRefs(tailed).size(), tailed.size() + 2 * 1024 * 1024);

  // Past its budget a composition takes lines as they stand.
  ComposedEnvironment huge(Utf8());
  huge.PutEnvEntry("B=" + std::string(kEnvEntryLimit - 3, 'b'));
  for (int i = 0; i < 600; ++i) huge.PutEnvEntry("X" + std::to_string(i) + "=%B%");
  const auto entries = huge.Entries();
  EXPECT_NE(std::find(entries.begin(), entries.end(), "X599=%B%"), entries.end());
  EXPECT_EQ(std::find(entries.begin(), entries.end(), "X0=%B%"), entries.end());
  EXPECT_FALSE(huge.FitsLimit());

  // A megabyte of distinct references must not take quadratic time.
  std::string line;
  for (int i = 0; i < 100000; ++i) line += "%U" + std::to_string(i) + "%";
  std::string out = env.ExpandEnvRefs(line);
  EXPECT_LE(out.size(), line.size());
}

TEST(ExpandEnvRefs, Cp932TrailBytesAreNotFolded) {
  static CodePage cp = CodePage::FromName("CP932");
  // 0x83 0x41 (ア) and 0x83 0x61 (ャ) differ only in a trail byte that looks like a letter.
  ComposedEnvironment env = EnvOf({"\x83\x41=a", "X\x83\x61Y=b"}, cp);
  EXPECT_EQ(env.ExpandEnvRefs("%\x83\x61%"), "");
  EXPECT_EQ(env.ExpandEnvRefs("%\x83\x41%"), "a");
  EXPECT_EQ(env.ExpandEnvRefs("%x\x83\x61y%"), "b");
}

TEST(PutEnvEntry, ReplacesByNameAndKeepsCaseBlindOrder) {
  ComposedEnvironment env = EnvOf({"mrvhome=/old", "b=2", "=C:=C:\\", "A=1"});
  env.PutEnvEntry("/MRVHOME=comment");  // a comment line
  env.PutEnvEntry("MRVHOME=/new");
  env.PutEnvEntry("lone text");  // no "=": replaces the first hidden entry
  env.PutEnvEntry("EMPTY=");
  env.PutEnvEntry("a_=3");
  EXPECT_EQ(env.Entries(), (std::vector<std::string>{"A=1", "a_=3", "b=2", "EMPTY=", "lone text",
                                                     "MRVHOME=/new"}));
}

TEST(ComposeEnvironment, PrecedenceIsProcessThenMrvThenCommonThenSet) {
  ComposedEnvironment env(Utf8());
  MrvValues mrv{"/opt/mrv", "geany", "xdg-open", "t1", "", "t3", "/work/app/"};
  size_t size = ComposeEnvironment(
      env, {"PATH=/usr/bin", "MrvHome=/from/process", "X=process", "KEEP=k", "MRVTOOL2=p"},
      MrvEntries(mrv), {"X=common", "PATH=%PATH%;/c", "C=%MRVHOME%"},
      {"X=set", "PATH=%PATH%;X", "MRVTOOL1=%MRVTOOL1%+", "/X=ignored"});
  auto value = [&](const std::string& name) { return env.ExpandEnvRefs("%" + name + "%"); };
  EXPECT_EQ(value("X"), "set");
  EXPECT_EQ(value("PATH"), "/usr/bin;/c;X");
  EXPECT_EQ(value("MRVHOME"), "/work/app");
  EXPECT_EQ(value("C"), "/work/app");
  EXPECT_EQ(value("MRVTOOL1"), "t1+");
  EXPECT_EQ(value("MRVTOOL2"), "");  // the MRV value replaces the process's
  EXPECT_EQ(value("KEEP"), "k");
  EXPECT_EQ(size, env.BlockSize());
  // One entry per name (the process's MrvHome is gone).
  int homes = 0;
  for (const auto& e : env.Entries()) homes += EnvEntryName(e) == "MRVHOME" ? 1 : 0;
  EXPECT_EQ(homes, 1);
}

TEST(MrvEntries, InOrderWithFolderParts) {
  MrvValues v{"/opt/mrv", "ed", "fm", "t1", "t2", "t3", "/work/app/"};
  EXPECT_EQ(MrvEntries(v),
            (std::vector<std::string>{"MRVDIR=/opt/mrv", "MRVDRIVE=", "MRVTOOLS=/opt/mrv/tools",
                                      "MRVEDITOR=ed", "MRVFILER=fm", "MRVTOOL1=t1", "MRVTOOL2=t2",
                                      "MRVTOOL3=t3", "MRVHOME=/work/app",
                                      "MRVHOMEDRIVE=", "MRVHOMEPATH=/work"}));
  struct Row {
    const char* home;
    const char* mrvhome;
    const char* mrvhomepath;
  } rows[] = {{"/", "/", "/"}, {"/work", "/work", "/"}, {"/a/b", "/a/b", "/a"}, {"rel", "rel", ""}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.home);
    v.home_folder = r.home;
    auto e = MrvEntries(v);
    EXPECT_EQ(e[8], std::string("MRVHOME=") + r.mrvhome);
    EXPECT_EQ(e[10], std::string("MRVHOMEPATH=") + r.mrvhomepath);
  }
  // MRVTOOLS is the tools folder, also beside a program at the root.
  v.program_folder = "/";
  EXPECT_EQ(MrvEntries(v)[2], "MRVTOOLS=/tools");
}

TEST(EnvironmentBlock, SizeRuleIsWhatExecAccepts) {
  const size_t limit = EnvBlockLimit();
  EXPECT_EQ(limit, static_cast<size_t>(::sysconf(_SC_ARG_MAX)) / 2);
  ASSERT_GT(limit, 2 * kEnvEntryLimit);
  auto refused = [](const ComposedEnvironment& env) {
    try {
      env.MakeEnvironmentBlock();
      return false;
    } catch (const MrvError& e) {
      EXPECT_STREQ(e.what(), "環境変数領域が足りません");
      return true;
    }
  };
  // Blocks of exactly the limit and one byte over it, from entries below the entry limit.
  for (size_t total : {limit, limit + 1}) {
    SCOPED_TRACE(total);
    ComposedEnvironment env(Utf8());
    size_t left = total - 1;
    for (int i = 0; left > 0; ++i) {
      const std::string name = "V" + std::to_string(i) + "=";
      const size_t n = std::min(left, size_t{100000});
      ASSERT_GT(n, name.size());
      env.Add(name + std::string(n - 1 - name.size(), 'v'));
      left -= n;
    }
    ASSERT_EQ(env.BlockSize(), total);
    EXPECT_EQ(env.FitsLimit(), total == limit);
    EXPECT_EQ(refused(env), total != limit);
    if (total == limit) {
      EXPECT_EQ(env.MakeEnvironmentBlock().size(), total);
    }
  }
  // One entry just below the entry limit passes; one of the limit is refused in a small block.
  for (size_t length : {kEnvEntryLimit - 1, kEnvEntryLimit}) {
    SCOPED_TRACE(length);
    ComposedEnvironment env(Utf8());
    env.Add("A=" + std::string(length - 2, 'a'));
    EXPECT_EQ(env.FitsLimit(), length < kEnvEntryLimit);
    EXPECT_EQ(refused(env), length >= kEnvEntryLimit);
  }
  ComposedEnvironment empty(Utf8());
  EXPECT_EQ(empty.MakeEnvironmentBlock(), std::string(1, '\0'));
}

TEST(EnvironmentBlock, HugeLineIsKeptByItsHeadAndRefused) {
  ComposedEnvironment env(Utf8());
  env.Add("PATH=/bin");
  const std::string huge = "HUGE=" + std::string(200 << 20, 'h') + "%PATH%";
  env.PutEnvEntry(huge);
  // The block counts the whole line, unexpanded; the list holds its head only.
  EXPECT_EQ(env.BlockSize(), 1 + 10 + huge.size() + 1);
  EXPECT_FALSE(env.FitsLimit());
  ASSERT_EQ(env.size(), 2u);
  EXPECT_EQ(env[0], huge.substr(0, kEnvEntryLimit));
  EXPECT_TRUE(env.IsCut(0));
  EXPECT_FALSE(env.IsCut(1));
  // A later line of the same name replaces it, and the composition fits again.
  env.PutEnvEntry("huge=small");
  EXPECT_EQ(env.Entries(), (std::vector<std::string>{"huge=small", "PATH=/bin"}));
  EXPECT_EQ(env.BlockSize(), 1 + 11 + 10);
  EXPECT_TRUE(env.FitsLimit());
}

TEST(EnvironmentBlock, DesktopSessionWithALargeCommonFits) {
  // A desktop session's environment (LS_COLORS alone 1.7 KB), the MRV variables and a large
  // COMMON: far over the original 4096 bytes, well inside what a program can be given.
  std::vector<std::string> session = {
      "LS_COLORS=" + std::string(1700, 'c'),      "PATH=/usr/local/bin:/usr/bin:/bin:/usr/games",
      "XDG_DATA_DIRS=" + std::string(300, 'd'),   "DBUS_SESSION_BUS_ADDRESS=unix:path=/run/bus",
      "SSH_AUTH_SOCK=/run/user/1000/keyring/ssh", "GNOME_TERMINAL_SCREEN=" + std::string(80, 's')};
  for (int i = 0; i < 60; ++i)
    session.push_back("XDG_VAR" + std::to_string(i) + "=" + std::string(20, 'x'));
  std::vector<std::string> common;
  for (int i = 0; i < 200; ++i)
    common.push_back("TOOL" + std::to_string(i) + "=/opt/toolchain/" + std::to_string(i) + "/bin");
  common.push_back("PATH=%PATH%;" + std::string(2000, 'p'));
  ComposedEnvironment env(Utf8());
  const size_t size = ComposeEnvironment(
      env, session, MrvEntries(MrvValues{"/opt/mrv", "", "", "", "", "", "/home/u/app"}, Utf8()),
      common, {});
  EXPECT_GT(size, 10000u);
  EXPECT_TRUE(env.FitsLimit());
  EXPECT_EQ(env.MakeEnvironmentBlock().size(), size);
}

// The list stays in case-blind order, equal keys in arrival order, whatever order the names
// come in and however reads by index and changes interleave; a copy reads its own entries.
TEST(ComposedEnvironment, OrderHoldsForAnyArrivalOrderAndCopies) {
  std::vector<std::string> arrivals;
  for (int i = 0; i < 300; ++i) arrivals.push_back("v" + std::to_string(i * 7 % 300) + "=a");
  for (int i = 0; i < 300; i += 3) arrivals.push_back("V" + std::to_string(i) + "=b");
  for (int i = 0; i < 300; i += 5) arrivals.push_back("v" + std::to_string(i) + "=a");
  std::vector<std::string> expected = arrivals;
  auto fold = [](std::string t) {
    for (char& c : t) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    return t;
  };
  std::stable_sort(expected.begin(), expected.end(),
                   [&](const std::string& a, const std::string& b) { return fold(a) < fold(b); });

  ComposedEnvironment env(Utf8());
  for (size_t i = 0; i < arrivals.size(); ++i) {
    env.Add(arrivals[i]);
    if (i % 50 == 0) {
      EXPECT_FALSE(env.IsCut(i / 2));  // reads between the changes
    }
  }
  ASSERT_EQ(env.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(env[i], expected[i]) << i;
  EXPECT_EQ(env.Entries(), expected);

  auto copy = std::make_unique<ComposedEnvironment>(env);
  env.PutEnvEntry("V3=replaced");
  env.Clear();
  EXPECT_EQ(env.size(), 0u);
  ASSERT_EQ(copy->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ((*copy)[i], expected[i]) << i;
  ComposedEnvironment moved = std::move(*copy);
  copy.reset();
  EXPECT_EQ(moved[0], expected[0]);
  EXPECT_EQ(moved.Entries(), expected);
}

}  // namespace
}  // namespace mrv
