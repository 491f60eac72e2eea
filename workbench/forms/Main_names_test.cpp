// Names are bytes: a home folder and a make file whose names are no text in the code page
// (here UTF-8, as under LC_ALL=C.UTF-8) go from the catalogue to the run, the file manager and
// the tag jump, and back into the catalogue by an apply, byte for byte.
#include <QApplication>
#include <filesystem>
#include <string>
#include <vector>

#include "core/quoting.h"
#include "forms/EnvSetup.h"
#include "forms/main_form_fixture.h"
#include "widgets/ExecLogView.h"

namespace mrv::test {
namespace {

namespace fs = std::filesystem;

TEST_F(MainFormFixture, AHomeFolderThatIsNoTextRunsAndIsStoredAsItIs) {
  const CodePage saved_codepage = CodePage::Current();
  const AppSettings saved_settings = Settings();
  CodePage::SetCurrent(CodePage::FromName("UTF-8"));
  fs::create_symlink(StageDir() / "runhost", prog_ / "runhost");
  const std::string home = (dir_.path() / "mk\xff\xfe").string();
  const std::string make_file = "b\xe9.mak";  // Latin-1, no UTF-8
  fs::create_directories(home);
  WriteFile(home + "/greet.c", "int x;\n");
  const std::string records = dir_ / "records.log";
  setenv("MRV_RECORD_FILE", records.c_str(), 1);
  const std::string recorder = QuoteText(RecorderPath().string());
  WriteFile(prog_ / "Morvane.ini", "[P]\r\nEnvSelect=\r\nWorkFolder=" + home +
                                       "/\r\nMakeFile=" + make_file + "\r\nMakeCmd=" + recorder +
                                       " make %s\r\nBuildCmd=\r\n\r\n");
  Settings() = AppSettings();
  Settings().ExecWindowDisp = false;
  Settings().ViewerAuto = false;
  Settings().FilerProg = RecorderPath().string();
  Settings().FilerOpt = "filer %s";
  Settings().EditorProg = RecorderPath().string();
  Settings().EditorOpt = "+%d %s";
  TMainForm& f = Start();
  ClickItem("P");
  EXPECT_EQ(Text(f.WorkFolder), home + "/");
  EXPECT_EQ(f.GetHomeFolder(), home + "/");

  f.RunCommand(1);
  EXPECT_EQ(dialogs_.Texts().size(), 1u) << dialogs_.Texts().back();  // the confirmation only
  EXPECT_EQ(f.StatusText(0), "0");
  f.FilerExecClick();
  WaitForRecordings(records, 2);
  // The tag jump from the log of the run, to the file in that folder.
  f.ExecLog->SetLogText("greet.c:1: error: x");
  f.ExecLog->SetCaretOffset(1);
  f.ExecLogDblClick();
  const std::vector<Recording> runs = WaitForRecordings(records, 3);
  ASSERT_EQ(runs.size(), 3u);
  const std::vector<std::vector<std::string>> args = {
      {"make", make_file}, {"filer", home + "/"}, {"+1", home + "/greet.c"}};
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(runs[i].args, args[i]);
    EXPECT_EQ(fs::path(runs[i].cwd), fs::path(home));
  }
  EXPECT_EQ(runs[0].env.at("MRVHOME"), home);

  // An apply writes the names back as they were.
  dialogs_.Clear();
  f.EditApClick();
  f.ApInfoApplyBtnClick();
  EXPECT_EQ(dialogs_.Texts(), std::vector<std::string>{"プロジェクト情報を保存します。"});
  const std::string stored = ReadFile(prog_ / "Morvane.ini");
  EXPECT_NE(stored.find("WorkFolder=" + home + "/\r\n"), std::string::npos) << stored;
  EXPECT_NE(stored.find("MakeFile=" + make_file + "\r\n"), std::string::npos) << stored;

  unsetenv("MRV_RECORD_FILE");
  Settings() = saved_settings;
  CodePage::SetCurrent(saved_codepage);
}

}  // namespace
}  // namespace mrv::test
