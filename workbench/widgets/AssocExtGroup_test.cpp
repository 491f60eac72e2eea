#include "widgets/AssocExtGroup.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <filesystem>

#include "platform/desktop_services.h"
#include "platform/dialog_service.h"
#include "platform/file_association.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"
#include "widgets/qt_text.h"

namespace mrv::test {
namespace {

using Calls = std::vector<std::string>;

class AssocExtGroupTest : public ::testing::Test {
 protected:
  // Widgets need a QApplication, so it must exist before a test body creates its group.
  void SetUp() override { EnsureApplication(); }

  // The buttons are checked as opposites: exactly one is enabled after a status refresh.
  void ExpectStatus(const TAssocExtGroup& group, const QString& text, bool associated) {
    EXPECT_EQ(group.AssocExtStatus->text(), text);
    EXPECT_EQ(group.AssocExtSetBtn->isEnabled(), !associated);
    EXPECT_EQ(group.AssocExtClrBtn->isEnabled(), associated);
  }

  // The dialog and desktop services are not passed to the group, which reaches them through
  // Current(). As fixture members, all three outlive the groups created in the test bodies.
  ScriptedDialogService dialogs_;
  RecordingDesktopServices desktop_;
  RecordingFileAssociation assoc_;
};

const QString kNone = QStringLiteral("関連付けされていません。");

TEST_F(AssocExtGroupTest, ControlsAndStatus) {
  TAssocExtGroup group(&assoc_, "/opt/m/Morvane");
  EXPECT_EQ(group.title(), QStringLiteral("拡張子関連付"));
  EXPECT_EQ(group.Label27->text(), QStringLiteral("関連付け情報："));
  EXPECT_EQ(group.AssocExtSetBtn->text(), QStringLiteral(".mak 関連付"));
  EXPECT_EQ(group.AssocExtClrBtn->text(), QStringLiteral("関連付削除"));
  EXPECT_EQ(group.AssocExtStatus->frameShadow(), QFrame::Sunken);
  group.ShowAssocStatus();
  ExpectStatus(group, kNone, false);
  assoc_.command = "\"/another/copy\" %f";  // whichever program it names
  group.ShowAssocStatus();
  ExpectStatus(group, QStringLiteral("\"/another/copy\" %f"), true);
}

TEST_F(AssocExtGroupTest, SetAndClearAskFirstAndRefreshTheStatus) {
  TAssocExtGroup group(&assoc_, "/opt/my tools/Morvane");
  group.ShowAssocStatus();
  // Drops the "status" entry of the first refresh, so the lists below hold only what the clicks
  // cause.
  assoc_.calls.clear();

  dialogs_.AnswerBox(MsgResult::No);
  group.AssocExtSetBtn->click();
  EXPECT_EQ(assoc_.calls, Calls{});  // no write, no status refresh
  EXPECT_EQ(desktop_.beeps, 1);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, CpText(".makファイルをこのソフトに関連付けますか？"));
  EXPECT_EQ(dialogs_.shown()[0].caption, CpText("確認"));
  EXPECT_EQ(dialogs_.shown()[0].icon, MsgIcon::Information);
  EXPECT_EQ(dialogs_.shown()[0].buttons, MsgButtons::YesNo);

  dialogs_.AnswerBox(MsgResult::Yes);
  group.AssocExtSetBtn->click();
  EXPECT_EQ(assoc_.calls, (Calls{"set /opt/my tools/Morvane", "notify", "status"}));
  // The space in the path shows why the program is quoted: unquoted, it would split into two
  // words.
  ExpectStatus(group, QStringLiteral("\"/opt/my tools/Morvane\" %f"), true);

  assoc_.calls.clear();
  // Empties the list of shown boxes, so the clear question is again at index 0.
  dialogs_.Clear();
  dialogs_.AnswerBox(MsgResult::No);
  group.AssocExtClrBtn->click();
  EXPECT_EQ(assoc_.calls, Calls{});
  // The beep count is not reset: two set questions and this clear question make 3.
  EXPECT_EQ(desktop_.beeps, 3);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, CpText("関連付けを削除しますか？"));
  EXPECT_EQ(dialogs_.shown()[0].caption, CpText("確認"));
  EXPECT_EQ(dialogs_.shown()[0].icon, MsgIcon::Information);
  EXPECT_EQ(dialogs_.shown()[0].buttons, MsgButtons::YesNo);

  dialogs_.AnswerBox(MsgResult::Yes);
  group.AssocExtClrBtn->click();
  EXPECT_EQ(assoc_.calls, (Calls{"clear", "notify", "status"}));
  ExpectStatus(group, kNone, false);
}

TEST_F(AssocExtGroupTest, AFailedSetIsReportedWithoutNoticeOrRefresh) {
  ApplicationTitle() = "MorvaneW";
  TAssocExtGroup group(&assoc_, "/opt/m/Morvane");
  group.ShowAssocStatus();
  assoc_.calls.clear();
  assoc_.fail_set = true;
  group.AssocExtSetBtn->click();  // the default answer is Yes
  // The exception left the handler at Set, so neither "notify" nor "status" follows.
  EXPECT_EQ(assoc_.calls, Calls{"set /opt/m/Morvane"});
  // Box 0 is the question, box 1 the error report from Guarded.
  ASSERT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_EQ(dialogs_.shown()[1].text, CpText("'' の設定に失敗しました."));
  EXPECT_EQ(dialogs_.shown()[1].caption, "MorvaneW");
  EXPECT_EQ(dialogs_.shown()[1].icon, MsgIcon::Error);
  ExpectStatus(group, kNone, false);
}

// The desktop's own service over temporary XDG folders: No changes nothing on disk.
TEST_F(AssocExtGroupTest, TheDesktopServiceOverTemporaryFolders) {
  TempDir dir;
  // An entry for an unrelated type, which setting and clearing must leave alone.
  WriteFile(dir.path() / "config/mimeapps.list", "[Default Applications]\ntext/html=b.desktop;\n");
  auto listing = [&] {
    std::vector<std::string> files;
    // Folders are listed too, with empty content, so even a newly created empty folder would show
    // as a difference.
    for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
      files.push_back(e.path().string() + "=" + (e.is_regular_file() ? ReadFile(e.path()) : ""));
    // Directory iteration has no fixed order; unsorted lists could differ without any change on
    // disk.
    std::sort(files.begin(), files.end());
    return files;
  };
  auto assoc = MakeXdgFileAssociation({dir / "data", dir / "config", {"/usr/share"}});
  TAssocExtGroup group(assoc.get(), dir / "Morvane");
  group.ShowAssocStatus();
  ExpectStatus(group, kNone, false);

  const auto before = listing();
  dialogs_.AnswerBox(MsgResult::No);
  group.AssocExtSetBtn->click();
  EXPECT_EQ(listing(), before);

  // The queued No is used up, so this click gets the default Yes and writes.
  group.AssocExtSetBtn->click();
  ExpectStatus(group, ToQt("\"" + (dir / "Morvane") + "\" %f"), true);

  // A refused clear is compared with the state after the set, not with the one before it.
  const auto set = listing();
  dialogs_.AnswerBox(MsgResult::No);
  group.AssocExtClrBtn->click();
  EXPECT_EQ(listing(), set);

  group.AssocExtClrBtn->click();
  ExpectStatus(group, kNone, false);
  // Clearing has to give back the original text exactly, with no empty section or entry left
  // behind.
  EXPECT_EQ(ReadFile(dir.path() / "config/mimeapps.list"),
            "[Default Applications]\ntext/html=b.desktop;\n");
}

}  // namespace
}  // namespace mrv::test
