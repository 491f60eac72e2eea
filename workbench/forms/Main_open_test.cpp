// Open requests on the real main window: the lookup of the project, the selection, the make
// run through the real driver with the recording stand-in as make, and the refusal box.
#include <QApplication>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <utility>

#include "core/quoting.h"
#include "forms/EnvSetup.h"
#include "forms/main_form_fixture.h"
#include "platform/single_instance.h"

namespace mrv::test {
namespace {

namespace fs = std::filesystem;

class OpenRequestTest : public MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    fs::create_symlink(StageDir() / "runhost", prog_ / "runhost");
    home_ = (dir_.path() / "h").string();
    fs::create_directories(home_);
    record_ = dir_ / "make.log";
    setenv("MRV_RECORD_FILE", record_.c_str(), 1);
    Settings() = AppSettings();
    Settings().ExecWindowDisp = false;
    Settings().ViewerAuto = false;
  }
  void TearDown() override {
    unsetenv("MRV_RECORD_FILE");
    MainFormFixture::TearDown();
  }

  static std::string Make(const std::string& tag) {
    return QuoteText(RecorderPath().string()) + " " + tag + " %s";
  }
  static std::string Project(const std::string& name, const std::string& folder,
                             const std::string& make_file, const std::string& tag) {
    return "[" + name + "]\r\nEnvSelect=\r\nWorkFolder=" + folder + "\r\nMakeFile=" + make_file +
           "\r\nMakeCmd=" + Make(tag) + "\r\nBuildCmd=\r\n\r\n";
  }
  /// A shown window over a catalogue of these sections.
  TMainForm& StartWith(const std::string& catalogue, std::vector<std::string> args = {}) {
    WriteFile(prog_ / "Morvane.ini", catalogue);
    return Start(std::move(args));
  }
  std::vector<Recording> Runs() const { return ReadRecordings(record_); }

  std::string home_;
  std::string record_;
};

// The example catalogue as the build stages it into a program folder: an example's make file,
// opened from the file manager, finds its project.
TEST_F(OpenRequestTest, TheStagedExamplesAreFoundByTheirMakeFiles) {
  const fs::path script = StageDir().parent_path() / "examples/stage_examples.cmake";
  const fs::path source = fs::path(__FILE__).parent_path().parent_path().parent_path() / "examples";
  ASSERT_TRUE(fs::exists(script));
  fs::remove(prog_ / "Morvane.ini");
  fs::remove(prog_ / "Morvane.env");
  const std::string stage = "cmake -DSRC=" + QuoteText(source.string()) +
                            " -DDST=" + QuoteText(prog_.string()) + " -P " +
                            QuoteText(script.string());
  ASSERT_EQ(std::system(stage.c_str()), 0) << stage;
  TMainForm& f = Start();
  for (const char* example : {"hello/hello.mak", "hello/check.mak", "tidy/makefile"}) {
    SCOPED_TRACE(example);
    dialogs_.Clear();
    dialogs_.AnswerBox(MsgResult::Cancel);  // the run's confirmation: found, not run
    f.WMCopyData(MakeOpenRequest((prog_ / "examples" / example).string()));
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_NE(dialogs_.shown()[0].text.find("メイクコマンドを実行します。"), std::string::npos)
        << dialogs_.shown()[0].text;
  }
  EXPECT_TRUE(Runs().empty());
}

TEST_F(OpenRequestTest, TheOwningProjectIsSelectedAndMade) {
  TMainForm& f = StartWith(Project("other", home_ + "/", "x.mak", "other") +
                           Project("app", home_ + "/", "app.mak", "app"));
  ClickNode(0);
  f.PageControl1->setCurrentWidget(f.TabSheet3);
  f.WMCopyData(MakeOpenRequest(home_ + "/app.mak"));

  EXPECT_EQ(SelectedNode(), "全て");
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"app", "other"}));
  EXPECT_EQ(SelectedItem(), "app");
  EXPECT_EQ(Text(f.ProjectName), "app");
  EXPECT_EQ(f.Caption(), "app - MorvaneW");
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text,
            QuoteText(QuoteText(RecorderPath().string()) + " app app.mak") +
                "\r\rメイクコマンドを実行します。");
  EXPECT_EQ(dialogs_.shown()[0].caption, "app - MorvaneW");
  // The whole run is over when the request returns.
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"app", "app.mak"}));
  EXPECT_EQ(fs::path(runs[0].cwd), fs::path(home_));
  EXPECT_EQ(f.StatusText(0), "0");
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet2);

  // Cancelled at the confirmation: selected, nothing run.
  dialogs_.Clear();
  dialogs_.AnswerBox(MsgResult::Cancel);
  f.WMCopyData(MakeOpenRequest(home_ + "/x.mak"));
  EXPECT_EQ(SelectedItem(), "other");
  EXPECT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(Runs().size(), 1u);
}

// Stored folders and file names are compared as written with the request's folder part and
// one separator: exactly, letter case included.
TEST_F(OpenRequestTest, WhichStoredProjectAPathFinds) {
  const std::string catalogue =
      Project("abs", home_ + "/", "app.mak", "abs") + Project("bare", home_, "bare.mak", "bare") +
      Project("rel", "sub/", "rel.mak", "rel") + Project("prog", "./", "prog.mak", "prog") +
      Project("root", "/", "root.mak", "root") + Project("Zed", home_ + "/", "twin.mak", "Zed") +
      Project("alpha", home_ + "/", "twin.mak", "alpha") + Project("empty", "", "e.mak", "e") +
      "[gone]\r\n\r\n";
  struct Case {
    std::string path;
    const char* project;  // nullptr: the refusal box
  };
  const std::string upper_home = (dir_.path() / "H").string();
  const Case cases[] = {
      {home_ + "/app.mak", "abs"},
      {home_ + "//app.mak", nullptr},
      {upper_home + "/app.mak", nullptr},  // another letter case
      {home_ + "/APP.mak", nullptr},
      {home_ + "/bare.mak", nullptr},               // stored without its separator
      {(prog_ / "sub/rel.mak").string(), nullptr},  // stored relative, asked absolute
      {"sub/rel.mak", "rel"},                       // as written
      {"prog.mak", "prog"},                         // no folder part: the program folder
      {"./prog.mak", "prog"},
      {"/root.mak", "root"},           // the root once, not "//"
      {home_ + "/twin.mak", "alpha"},  // the first in the list's order
      {"/P=" + home_, nullptr},        // an option, handed over as typed
      {"", nullptr},
  };
  TMainForm& f = StartWith(catalogue);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    dialogs_.Clear();
    dialogs_.AnswerBox(MsgResult::Cancel);  // the confirmation, when there is one
    f.WMCopyData(MakeOpenRequest(c.path));
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    const ShownDialog& box = dialogs_.shown()[0];
    EXPECT_EQ(SelectedNode(), "全て");
    EXPECT_EQ(f.ApView->count(), 9);
    if (c.project) {
      EXPECT_EQ(SelectedItem(), c.project);
      EXPECT_EQ(box.caption, std::string(c.project) + " - MorvaneW");
    } else {
      EXPECT_EQ(box.text, "該当するプロジェクト定義がありません");
      EXPECT_EQ(box.caption, "関連付実行エラー");
      EXPECT_EQ(box.icon, MsgIcon::Error);
      EXPECT_EQ(box.buttons, MsgButtons::Ok);
      EXPECT_EQ(SelectedItem(), "<none>");
    }
  }
  EXPECT_TRUE(Runs().empty());
}

// A request handled during another's confirmation (a second start, served inside the box's
// loop) shows its own project in the fields; the run confirmed afterwards still has every value
// of the project it was asked for: home folder, make file, command and environment.
TEST_F(OpenRequestTest, ARequestDuringTheConfirmationLeavesTheFirstRunItsProject) {
  const std::string other_home = (dir_.path() / "o").string();
  fs::create_directories(other_home);
  WriteFile(prog_ / "Morvane.env", "[COMMON]\r\n[H]\r\nWHICH=hello\r\n[O]\r\nWHICH=other\r\n");
  auto project = [](const std::string& name, const std::string& env, const std::string& folder) {
    return "[" + name + "]\r\nEnvSelect=" + env + "\r\nWorkFolder=" + folder +
           "/\r\nMakeFile=" + name + ".mak\r\nMakeCmd=" + Make(name) + "\r\nBuildCmd=\r\n\r\n";
  };
  TMainForm& f = StartWith(project("hello", "H", home_) + project("other", "O", other_home));
  bool nested = false;
  dialogs_.on_show = [&](const ShownDialog&) {
    if (std::exchange(nested, true)) return;
    f.WMCopyData(MakeOpenRequest(other_home + "/other.mak"));
  };
  f.WMCopyData(MakeOpenRequest(home_ + "/hello.mak"));
  dialogs_.on_show = nullptr;

  ASSERT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_EQ(dialogs_.shown()[0].caption, "hello - MorvaneW");
  EXPECT_EQ(dialogs_.shown()[1].caption, "other - MorvaneW");
  const auto runs = Runs();
  ASSERT_EQ(runs.size(), 2u);
  struct Expected {
    std::vector<std::string> args;
    std::string home, which;
  } expected[] = {{{"other", "other.mak"}, other_home, "other"},
                  {{"hello", "hello.mak"}, home_, "hello"}};
  for (size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(expected[i].which);
    EXPECT_EQ(runs[i].args, expected[i].args);
    EXPECT_EQ(fs::path(runs[i].cwd), fs::path(expected[i].home));
    EXPECT_EQ(runs[i].env.at("WHICH"), expected[i].which);
    EXPECT_EQ(runs[i].env.at("MRVHOME"), expected[i].home);
  }
}

TEST_F(OpenRequestTest, OtherTagsAndAMissingTreeDoNothing) {
  TMainForm& f = StartWith(Project("app", home_ + "/", "app.mak", "app"));
  ClickItem("app");
  f.WMCopyData(InstanceMessage{4661, home_ + "/app.mak" + '\0'});
  f.WMCopyData(InstanceMessage{kBringToFrontTag, {}});
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_EQ(SelectedItem(), "app");

  f.ApTree->clear();
  f.AllNode = nullptr;
  f.WMCopyData(MakeOpenRequest(home_ + "/app.mak"));
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_TRUE(Runs().empty());
}

// The make file on the first start's own command line: the later of two wins, handed over
// as typed by the one tick of Timer1.
TEST_F(OpenRequestTest, TheStartsOwnMakeFileGoesOverAtTheFirstTick) {
  TMainForm& f =
      StartWith(Project("one", "./", "one.mak", "one") + Project("two", "./", "Two.mak", "two"),
                {"one.mak", "-x", "Two.mak"});
  EXPECT_EQ(f.PendingArgIndex, 3);
  EXPECT_TRUE(f.Timer1->isActive());
  EXPECT_TRUE(Runs().empty());
  for (int i = 0; i < 100 && Runs().empty(); ++i) QTest::qWait(20);
  auto runs = Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].args, (std::vector<std::string>{"two", "Two.mak"}));
  EXPECT_EQ(f.PendingArgIndex, 0);
  EXPECT_FALSE(f.Timer1->isActive());
  // It fires once.
  QTest::qWait(400);
  EXPECT_EQ(Runs().size(), 1u);
}

TEST_F(OpenRequestTest, AFormatErrorInTheMakeTemplateIsReported) {
  const std::string catalogue = "[app]\r\nEnvSelect=\r\nWorkFolder=" + home_ +
                                "/\r\nMakeFile=app.mak\r\nMakeCmd=make %d\r\n\r\n";
  WriteFile(prog_ / "Morvane.ini", catalogue);
  TMainForm& f = Start({"x", home_ + "/app.mak"});
  for (int i = 0; i < 50 && dialogs_.shown().empty(); ++i) QTest::qWait(20);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, "Format 'make %d' invalid or incompatible with argument.");
  EXPECT_EQ(dialogs_.shown()[0].icon, MsgIcon::Error);
  EXPECT_EQ(f.PendingArgIndex, 0);
}

}  // namespace
}  // namespace mrv::test
