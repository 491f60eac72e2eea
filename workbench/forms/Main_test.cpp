// Start-up, show and shutdown of the main window.
#include "forms/Main.h"

#include <QDialog>
#include <QImage>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <filesystem>
#include <functional>

#include "forms/About.h"
#include "forms/EnvSetup.h"
#include "forms/Program.h"
#include "forms/main_form_fixture.h"
#include "forms/pictures.h"
#include "platform/registry_settings_key.h"
#include "platform/single_instance.h"
#include "widgets/ExecLogView.h"

namespace mrv::test {
namespace {

using StartupTest = MainFormFixture;

// A first start has no stored selection, so the first tree node is current, no project is chosen
// and the program folder stands in for the home folder in the second status panel. The closing
// checks on the paths matter because other tests build their files from the same places.
TEST_F(StartupTest, FirstStartSelectsNothing) {
  // The box has to exist before Start: with it the first status panel reads Ver1.01a, without it
  // the design text Ver1.xxx stays, as the next test expects.
  TAboutBox about(ProgramPath());
  TMainForm& f = Start();
  EXPECT_EQ(f.Caption(), "MorvaneW (Velquist)");
  EXPECT_EQ(ApplicationTitle(), "MorvaneW");
  EXPECT_EQ(SelectedNode(), "全て");
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(SelectedItem(), "<none>");
  EXPECT_EQ(Text(f.ProjectName), "");
  EXPECT_EQ(Text(f.MakeFile), "");
  EXPECT_EQ(f.StatusText(0), "Ver1.01a");
  EXPECT_EQ(f.StatusText(1), prog_.string() + "/");
  EXPECT_EQ(Text(f.ApDefIniPath), ProgramPath() + ".ini");
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
  EXPECT_FALSE(f.Editing());
  EXPECT_TRUE(f.ApInfoEditBtn->isEnabled());
  EXPECT_TRUE(dialogs_.shown().empty());
  // The environment box: "(None)" and the sets, without COMMON.
  QStringList envs;
  // Collecting the texts in display order lets one comparison check both the set names and their
  // sequence.
  for (int i = 0; i < f.EnvSelect->count(); ++i) envs << f.EnvSelect->itemText(i);
  EXPECT_EQ(envs, (QStringList{"(None)", "X", "Y"}));
  // The reserved temporary file exists from creation on.
  EXPECT_EQ(std::filesystem::path(f.ReservedTempFile).parent_path(), prog_ / "tmp");
  // Only the prefix and the folder are compared; the rest of the file name is left open.
  EXPECT_EQ(std::filesystem::path(f.ReservedTempFile).filename().string().substr(0, 3), "MRV");
  EXPECT_TRUE(std::filesystem::exists(f.ReservedTempFile));
  EXPECT_EQ(f.ProgramFolder, prog_.string());
  EXPECT_EQ(f.ToolsFolder, prog_.string() + "/tools");
  EXPECT_EQ(f.EnvDefinitionPath, ProgramPath() + ".env");
}

TEST_F(StartupTest, StatusShowsTheDesignVersionWithoutAboutBox) {
  EXPECT_EQ(Start().StatusText(0), "Ver1.xxx");
}

// Tree indexes: 全て 0, A 1, B 2, C 3, (None) 4, A 5, C 6, X 7, B 8, Y 9.
TEST_F(StartupTest, RestoresTheSavedTreeIndex) {
  struct Row {
    int32_t index;
    const char* node;
    std::vector<std::string> list;
    const char* item;
    const char* caption;
  };
  const Row rows[] = {
      {0, "全て", {"A", "B", "C"}, "<none>", "MorvaneW (Velquist)"},
      {2, "全て", {"A", "B", "C"}, "B", "B - MorvaneW"},
      {3, "全て", {"A", "B", "C"}, "C", "C - MorvaneW"},
      {4, "全て", {"A", "B", "C"}, "<none>", "MorvaneW (Velquist)"},  // a root
      {6, "(None)", {"A", "C"}, "C", "C - MorvaneW"},
      {8, "X", {"B"}, "B", "B - MorvaneW"},
      {9, "全て", {"A", "B", "C"}, "<none>", "MorvaneW (Velquist)"},   // a root
      {10, "全て", {"A", "B", "C"}, "<none>", "MorvaneW (Velquist)"},  // past the last node
      {-5, "全て", {"A", "B", "C"}, "<none>", "MorvaneW (Velquist)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.index);
    // The index must be stored before Start, because the window picks it up while starting.
    StoreLastIndex(row.index);
    // The application title is held outside the form, so it outlives the form of the previous row.
    // A row that selects B leaves "B - MorvaneW" there, which must not carry over into the next
    // one.
    ApplicationTitle() = "MorvaneW";
    TMainForm& f = Start();
    // The number is kept as it was read, even when it selects nothing: 10 and -5 stay 10 and -5.
    EXPECT_EQ(f.LastApTreeIndex, row.index);
    EXPECT_EQ(SelectedNode(), row.node);
    EXPECT_EQ(ListItems(), row.list);
    EXPECT_EQ(SelectedItem(), row.item);
    EXPECT_EQ(f.Caption(), row.caption);
    if (std::string(row.item) != "<none>") {
      EXPECT_EQ(Text(f.ProjectName), row.item);
      EXPECT_EQ(ApplicationTitle(), row.caption);
      // Each list entry checked here carries the tree index of its node. B below X must therefore
      // hold 8, although B also appears below the first node as 2.
      EXPECT_EQ(f.ApView->item(f.ApView->currentRow())->data(Qt::UserRole).toInt(), row.index);
    }
    // Destroys the form so that the next row starts a fresh one with its own index; f must not be
    // used after this.
    form_.reset();
  }
}

// The separator is added only on the way to the field. Stored "b" is shown as "b/" and resolved
// against the program folder for the status panel, while the catalogue still returns "b".
TEST_F(StartupTest, ShownProjectGetsATrailingSeparatorButTheCatalogueKeepsItsText) {
  StoreLastIndex(2);  // B, stored as "b"
  TMainForm& f = Start();
  EXPECT_EQ(Text(f.WorkFolder), "b/");
  EXPECT_EQ(Text(f.EnvSelect), "X");
  EXPECT_EQ(Text(f.MakeFile), "b.mak");
  EXPECT_EQ(f.StatusText(1), prog_.string() + "/b/");
  EXPECT_EQ(f.ProjectCatalogue.ReadString("B", "WorkFolder"), "b");
}

// The shown home folder always ends with a separator; an empty one is shown as "./", which
// names the program folder as the empty text does. Clearing for a section without lines
// leaves the field empty.
TEST_F(StartupTest, ShownHomeFolderEndsWithASeparatorAlsoWhenEmpty) {
  // The catalogue is replaced before Start so that the window loads these sections. NoKey has a
  // line but no WorkFolder, whereas Bare has no lines at all; the two are shown differently.
  WriteFile(prog_ / "Morvane.ini",
            "[Empty]\r\nWorkFolder=\r\nMakeFile=m\r\n[NoKey]\r\nMakeFile=m\r\n"
            "[Abs]\r\nWorkFolder=" +
                (prog_ / "a").string() + "\r\n[Bare]\r\n");
  struct Row {
    const char* item;
    std::string shown;
    std::string stored;
    std::string status;
  };
  // The order matters for the last row: Abs leaves a folder in the field, so the empty text
  // expected for Bare proves that the field was really cleared. Abs also shows that an absolute
  // folder is not put behind the program folder.
  const Row rows[] = {
      {"Empty", "./", "", prog_.string() + "/"},
      {"NoKey", "./", "", prog_.string() + "/"},
      {"Abs", (prog_ / "a").string() + "/", (prog_ / "a").string(), (prog_ / "a").string() + "/"},
      {"Bare", "", "", prog_.string() + "/"},
  };
  TMainForm& f = Start();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.item);
    ClickItem(row.item);
    EXPECT_EQ(Text(f.WorkFolder), row.shown);
    EXPECT_EQ(f.StatusText(1), row.status);
    EXPECT_EQ(f.ProjectCatalogue.ReadString(row.item, "WorkFolder"), row.stored);
  }
}

// Three sources compete for the catalogue's folder: MRVINIDIR in the environment file, the command
// line option and the default beside the program. The environment file stays in place for all
// three blocks, so the later two show the option winning over it.
TEST_F(StartupTest, RelocationAndEnvironmentFolderChooseTheCatalogue) {
  WriteFile(dir_.path() / "cat" / "Morvane.ini", "[Elsewhere]\r\nMakeFile=x\r\n");
  WriteFile(prog_ / "Morvane.env", "[COMMON]\r\nMRVINIDIR=" + (dir_ / "cat") + "\r\n");
  {
    // f refers to the form owned by form_, so the reference and the form end together in each
    // block before the next start.
    TMainForm& f = Start();
    EXPECT_EQ(f.CataloguePath, dir_ / "cat/Morvane.ini");
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"Elsewhere"}));
    form_.reset();
  }
  {
    // "/P=" alone selects the default again, over MRVINIDIR.
    TMainForm& f = Start({"/P="});
    EXPECT_EQ(f.CataloguePath, ProgramPath() + ".ini");
    EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B", "C"}));
    form_.reset();
  }
  {
    TMainForm& f = Create({"-p=" + (dir_ / "cat"), "x", "first.mak", "-v", "second.mak"});
    EXPECT_EQ(f.CataloguePath, dir_ / "cat/Morvane.ini");
    // Counted from 1, second.mak is the fifth argument. The plain words x and first.mak before it
    // give way, so the last argument that is not an option is the pending one.
    EXPECT_EQ(f.PendingArgIndex, 5);
    EXPECT_TRUE(f.Timer1->isActive());
  }
}

// Both files may be absent without any message. The environment box then holds just "(None)", the
// tree keeps its two fixed roots, and the timer stays idle because no argument is waiting.
TEST_F(StartupTest, MissingFilesGiveAnEmptyCatalogueAndOnlyNone) {
  std::filesystem::remove(prog_ / "Morvane.env");
  std::filesystem::remove(prog_ / "Morvane.ini");
  TMainForm& f = Start();
  EXPECT_EQ(f.EnvSelect->count(), 1);
  EXPECT_EQ(f.ApTree->topLevelItemCount(), 2);  // 全て and (None)
  EXPECT_EQ(f.ApView->count(), 0);
  EXPECT_FALSE(f.Timer1->isActive());
  EXPECT_TRUE(dialogs_.shown().empty());
}

TEST_F(StartupTest, ARegistryValueOfAnotherTypeIsReportedAndCountsAsZero) {
  {
    // The inner block ends this store before Start reads the same file. The value is written as
    // the text "2", which would select B if it were converted to a number.
    RegistryStore store(RegistryFile());
    ASSERT_TRUE(store.OpenKey("\\SOFTWARE\\Fenwarde\\Morvane", true));
    store.WriteString("Last_ApTreeIndex", "2");
  }
  TMainForm& f = Start();
  // The wrong type gives one error message and index 0, so the start goes on with the first node
  // selected.
  EXPECT_EQ(f.LastApTreeIndex, 0);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, "'Last_ApTreeIndex' のデータ型が不正です.");
  EXPECT_EQ(dialogs_.shown()[0].icon, MsgIcon::Error);
  EXPECT_EQ(SelectedNode(), "全て");
}

using ShutdownTest = MainFormFixture;

TEST_F(ShutdownTest, CloseAsksAndNoKeepsTheWindowOpen) {
  TMainForm& f = Start();
  // The answer is queued before close because the question is asked and answered inside that call.
  dialogs_.AnswerBox(MsgResult::No);
  EXPECT_FALSE(f.close());
  EXPECT_TRUE(f.isVisible());
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  const ShownDialog& q = dialogs_.shown()[0];
  EXPECT_EQ(q.text, "MorvaneWを終了します。");
  EXPECT_EQ(q.caption, "確認");
  EXPECT_EQ(q.icon, MsgIcon::Question);
  EXPECT_EQ(q.buttons, MsgButtons::YesNo);
  // Answering No must stop the close before any clean-up, so the reserved file is still needed and
  // still there.
  EXPECT_TRUE(std::filesystem::exists(f.ReservedTempFile));
}

TEST_F(ShutdownTest, CloseDeletesTheTemporaryFilesAndSavesAChangedSelection) {
  TMainForm& f = Start();
  // The log lies in B's home folder, so B has to be the selected project at closing time for this
  // file to be found and deleted.
  WriteFile(prog_ / "b" / "$Morvane.tmp", "log");
  ClickNode(7);  // X
  ClickItem("B");
  f.Exit1->trigger();  // Yes by default
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(dialogs_.Texts(), (std::vector<std::string>{"MorvaneWを終了します。"}));
  EXPECT_FALSE(std::filesystem::exists(f.ReservedTempFile));
  EXPECT_FALSE(std::filesystem::exists(prog_ / "b" / "$Morvane.tmp"));
  // X is node 7 and its only child B is node 8; the index saved is that of the project below the
  // clicked node, not B's other index 2.
  EXPECT_EQ(StoredLastIndex(), 8);
  EXPECT_EQ(f.StatusText(1), "レジストリ２に保存しました");
}

TEST_F(ShutdownTest, AnUnchangedSelectionIsNotWritten) {
  StoreLastIndex(8);
  TMainForm& f = Start();
  // The whole file is compared rather than the one value, so a rewrite that changes anything else
  // in it would show up as well. The status text is kept for the same reason: a save would replace
  // it with its own message.
  const std::string before = ReadFile(RegistryFile());
  const std::string status = f.StatusText(1);
  f.close();
  EXPECT_EQ(ReadFile(RegistryFile()), before);
  EXPECT_EQ(f.StatusText(1), status);
}

TEST_F(ShutdownTest, NoSelectionWritesNothing) {
  TMainForm& f = Start();
  f.close();
  // -1 differs from 0, the index of the first node, so the current root was not saved as if it
  // were a project.
  EXPECT_EQ(StoredLastIndex(), -1);
}

TEST_F(ShutdownTest, FilesThatCannotBeDeletedAreReportedAndTheCloseGoesOn) {
  TMainForm& f = Start();
  // A folder in the place of each file: unlink refuses it, whoever runs the test.
  std::filesystem::create_directories(prog_ / "$Morvane.tmp" / "x");
  // The reserved file has to go first, since a folder cannot be created under the name of an
  // existing file. The inner folder x keeps both folders from being empty, so a call that removes
  // empty folders fails too.
  std::filesystem::remove(f.ReservedTempFile);
  std::filesystem::create_directories(std::filesystem::path(f.ReservedTempFile) / "x");
  f.close();
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(dialogs_.Texts(), (std::vector<std::string>{"MorvaneWを終了します。",
                                                        "テンポラリファイルの削除に失敗しました",
                                                        "一時作業ファイルの削除に失敗しました"}));
}

TEST_F(ShutdownTest, CtrlAltEraseAsksAfterTheSelectionWasSaved) {
  struct Row {
    MsgResult answer;
    bool erased;
  };
  for (const Row& row : {Row{MsgResult::Yes, true}, Row{MsgResult::No, false}}) {
    SCOPED_TRACE(row.erased);
    // Each row begins without the index saved by the row before. EditorProg is then written so
    // that the key exists before the window starts.
    std::filesystem::remove(RegistryFile());
    {
      RegistryStore store(RegistryFile());
      ASSERT_TRUE(store.OpenKey("\\SOFTWARE\\Fenwarde\\Morvane", true));
      store.WriteString("EditorProg", "geany");
    }
    dialogs_.Clear();
    TMainForm& f = Start();
    ClickNode(7);
    ClickItem("B");
    desktop_.ctrl_alt_held = true;
    // -2 is neither a node index nor the -1 expected when nothing is stored, so the check fails if
    // the question never appears.
    int32_t index_at_question = -2;
    // The index has to be read while the question is showing: after a Yes the key is gone and the
    // order of saving and asking could no longer be seen.
    dialogs_.on_show = [&](const ShownDialog& d) {
      if (d.caption == "MorvaneW 削除確認") index_at_question = StoredLastIndex();
    };
    // The answers are used in the order queued: the first closes the window, the second replies to
    // the erase question.
    dialogs_.AnswerBox(MsgResult::Yes);
    dialogs_.AnswerBox(row.answer);
    f.close();
    // The callback refers to a variable of this loop pass, so it is removed before that variable
    // ends.
    dialogs_.on_show = nullptr;
    desktop_.ctrl_alt_held = false;
    ASSERT_GE(dialogs_.shown().size(), 2u);
    const ShownDialog& q = dialogs_.shown()[1];
    EXPECT_EQ(q.text, "本当にレジストリ情報を消去してもよいですか？");
    EXPECT_EQ(q.icon, MsgIcon::Information);
    EXPECT_EQ(q.buttons, MsgButtons::YesNo);
    EXPECT_EQ(index_at_question, 8);
    RegistryStore store(RegistryFile());
    EXPECT_EQ(store.KeyExists("\\SOFTWARE\\Fenwarde\\Morvane"), !row.erased);
    // Yes adds a third message that confirms the deletion. No ends after the two questions and
    // leaves the saved index 8 in place.
    if (row.erased) {
      EXPECT_EQ(dialogs_.Texts().back(), "レジストリ情報を削除しました");
    } else {
      EXPECT_EQ(dialogs_.shown().size(), 2u);
      EXPECT_EQ(StoredLastIndex(), 8);
    }
    form_.reset();
  }
}

// Without the held keys the only question is the one about closing. With them, but with no key in
// the store, the erase question is still asked, yet no message about a deletion follows.
TEST_F(ShutdownTest, EraseWithoutTheKeyShowsNothingAndWithoutTheKeysAsksNothing) {
  TMainForm& f = Start();
  f.close();
  EXPECT_EQ(dialogs_.Texts(), (std::vector<std::string>{"MorvaneWを終了します。"}));
  form_.reset();
  dialogs_.Clear();
  TMainForm& g = Start();
  desktop_.ctrl_alt_held = true;  // but no key in the store
  g.close();
  EXPECT_EQ(dialogs_.Texts(),
            (std::vector<std::string>{"MorvaneWを終了します。",
                                      "本当にレジストリ情報を消去してもよいですか？"}));
}

TEST_F(StartupTest, MenuHandlersOfTheLifeCycle) {
  TMainForm& f = Start();
  for (QAction* help : {f.Contents1, f.SearchforHelpOn1, f.HowtoUseHelp1}) {
    dialogs_.Clear();
    help->trigger();
    EXPECT_EQ(dialogs_.Texts(),
              (std::vector<std::string>{"現在ヘルプはありません。Readmeをご覧ください。"}));
  }
  EXPECT_FALSE(f.FormCanResize());
  // No document beside the program: nothing happens.
  dialogs_.Clear();
  // The document is looked for at each click: the same window does nothing here and opens the file
  // once it has been written below.
  f.ReadmeR1->trigger();
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_TRUE(desktop_.opened.empty());
  WriteFile(prog_ / "Morvane.txt", "doc");
  f.ReadmeR1->trigger();
  EXPECT_EQ(desktop_.opened, (std::vector<std::string>{ProgramPath() + ".txt"}));
}

using WindowTest = MainFormFixture;

TEST_F(WindowTest, ShownMaximisedTheWindowKeepsItsSize) {
  Create();
  form_->showMaximized();
  // Handling the pending events lets the window state settle before its size is taken; the second
  // call gives the resize the same chance to take effect before the comparison.
  QApplication::processEvents();
  ASSERT_TRUE(form_->isMaximized());
  const QSize size = form_->size();
  form_->resize(300, 200);
  QApplication::processEvents();
  EXPECT_EQ(form_->size(), size);
}

TEST_F(WindowTest, SettingsAndAboutAreShownModally) {
  TMainForm& f = Start();
  // The context holds only a plain pointer to this object, so it is declared before the dialog and
  // therefore destroyed after it.
  std::unique_ptr<SettingsKey> key = MakeRegistrySettingsKey(RegistryFile());
  EnvSetupContext context;
  context.main_form = &f;
  context.env_definition_path = f.EnvDefinitionPath;
  context.settings_key = key.get();
  TEnvSetupForm setup(context);
  TAboutBox about(ProgramPath());
  for (QAction* action : {f.EnvSetup, f.About1}) {
    SCOPED_TRACE(action->objectName().toStdString());
    QDialog* expected = action == f.EnvSetup ? static_cast<QDialog*>(&setup) : &about;
    QWidget* seen = nullptr;
    // trigger does not return while the modal dialog is open. The timer is queued beforehand and
    // fires inside the dialog's own event loop, where it notes the active dialog and rejects it;
    // without it the test would hang.
    QTimer::singleShot(0, [&] {
      seen = QApplication::activeModalWidget();
      if (seen) static_cast<QDialog*>(seen)->reject();
    });
    action->trigger();
    EXPECT_EQ(seen, expected);
  }
}

// A catalogue in Shift-JIS shows its Japanese names, and the messages go out in the same
// code page.
TEST_F(WindowTest, CataloguesInTheCodePageOfTheUserShowTheirNames) {
  // The current code page is shared by the whole process, so it is put back at the end for the
  // tests that follow.
  const CodePage saved = CodePage::Current();
  const CodePage cp932 = CodePage::FromName("CP932");
  CodePage::SetCurrent(cp932);
  // In CP932 the second byte of 表 is 0x5C, the code of the backslash. Code that looks for
  // separators byte by byte would split this name, or take it as already ending in one.
  std::filesystem::create_directories(prog_ / "表");
  WriteFile(prog_ / "Morvane.ini",
            cp932.FromUtf8("[設計表]\r\nEnvSelect=\r\nWorkFolder=表\r\nMakeFile=makefile\r\n"));
  StoreLastIndex(1);
  {
    TMainForm& f = Start();
    EXPECT_EQ(f.ApView->item(0)->text(), QStringLiteral("設計表"));
    EXPECT_EQ(f.windowTitle(), QStringLiteral("設計表 - MorvaneW"));
    EXPECT_EQ(f.WorkFolder->text(), QStringLiteral("表/"));
    // Widget texts are compared as Unicode, but the status text and the messages are byte strings
    // in the current code page, so the expected value is converted first.
    EXPECT_EQ(f.StatusText(1), cp932.FromUtf8(prog_.string() + "/表/"));
    f.DeleteApClick();
    ASSERT_EQ(dialogs_.shown().size(), 1u);
    EXPECT_EQ(dialogs_.shown()[0].text, cp932.FromUtf8("設計表\rプロジェクトを削除しますか？"));
    // The deleted project was the only section, so nothing is left in the catalogue file.
    EXPECT_EQ(ReadFile(prog_ / "Morvane.ini"), "");
    form_.reset();
  }
  CodePage::SetCurrent(saved);
}

// The program block leaves what the first frame does not need for after it: the pages
// "実行結果" and "環境確認" (their tabs stand from the start), its own work, then the hot keys.
class DeferredStartupTest : public MainFormFixture {
 protected:
  struct Seen {
    int calls = 0;
    bool pages = false;        // the log page existed when the work ran
    size_t hot_key_calls = 0;  // registrations made before it ran
  };
  TMainForm& CreateDeferred(Seen& seen) {
    MainFormOptions options;
    options.program_path = ProgramPath();
    options.registry_file = RegistryFile();
    options.temp_folder = (prog_ / "tmp").string();
    options.after_first_frame = [this, &seen](TMainForm& form) {
      ++seen.calls;
      seen.pages = form.ExecLog != nullptr;
      seen.hot_key_calls = hot_keys_.calls.size();
    };
    form_ = std::make_unique<TMainForm>(options);
    return *form_;
  }
  static QStringList Tabs(const TMainForm& f) {
    QStringList tabs;
    for (int i = 0; i < f.PageControl1->count(); ++i) tabs << f.PageControl1->tabText(i);
    return tabs;
  }
  bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 200 && !done(); ++i) {
      QApplication::processEvents();
      QThread::msleep(5);
    }
    return done();
  }
};

TEST_F(DeferredStartupTest, TheRestFollowsTheFirstFrameOnce) {
  Seen seen;
  TMainForm& f = CreateDeferred(seen);
  const QStringList tabs{"ＡＰ選択", "実行結果", "環境確認"};
  EXPECT_EQ(Tabs(f), tabs);
  EXPECT_EQ(f.ExecLog, nullptr);
  f.show();
  // FormShow has done its part; the hot keys wait for the settings.
  EXPECT_EQ(SelectedNode(), "全て");
  EXPECT_EQ(f.StatusText(1), prog_.string() + "/");
  EXPECT_EQ(seen.calls, 0);
  EXPECT_TRUE(hot_keys_.calls.empty());

  ASSERT_TRUE(WaitFor([&] { return seen.calls > 0; }));
  EXPECT_TRUE(seen.pages);
  EXPECT_EQ(seen.hot_key_calls, 0u);
  EXPECT_EQ(Tabs(f), tabs);
  EXPECT_EQ(f.PageControl1->widget(1), f.TabSheet2);
  EXPECT_EQ(f.PageControl1->widget(2), f.TabSheet3);
  EXPECT_EQ(f.ExecLog->parentWidget(), f.TabSheet2);
  EXPECT_EQ(f.PageControl1->currentWidget(), f.TabSheet1);
  EXPECT_EQ(hot_keys_.registered.size(), 5u);
  // The pages work: a run's environment reaches the third one.
  f.ComposeEnvironment("X");
  EXPECT_GT(f.Environment->count(), 0);

  f.CompleteStartUp();
  QApplication::processEvents();
  EXPECT_EQ(seen.calls, 1);
  EXPECT_EQ(hot_keys_.calls.size(), 5u);
}

// A key that comes before the first frame has been handled finds the start-up complete.
TEST_F(DeferredStartupTest, InputBeforeItCompletesItFirst) {
  Seen seen;
  TMainForm& f = CreateDeferred(seen);
  f.show();
  ASSERT_EQ(seen.calls, 0);
  Key(f.ApView, Qt::Key_Down);
  EXPECT_EQ(seen.calls, 1);
  ASSERT_NE(f.ExecLog, nullptr);
  EXPECT_EQ(hot_keys_.registered.size(), 5u);
  // The key itself did what it does: the first project is selected.
  EXPECT_EQ(SelectedItem(), "A");
  QApplication::processEvents();
  EXPECT_EQ(seen.calls, 1);
}

// Hot keys are grabbed only as the start-up completes: a press of one made before its grab
// reaches the window as a plain key, and is taken as the hot key for a moment after the grab.
TEST_F(DeferredStartupTest, AHotKeyPressedBeforeItsGrabStillActs) {
  Seen seen;
  TMainForm& f = CreateDeferred(seen);
  f.show();
  Key(f.ApView, Qt::Key_Down);  // the first input completes the start-up; "A" is selected
  ASSERT_EQ(seen.calls, 1);
  ASSERT_EQ(hot_keys_.registered.size(), 5u);
  const Qt::KeyboardModifiers ctrl_alt = Qt::ControlModifier | Qt::AltModifier;
  dialogs_.AnswerBox(MsgResult::Cancel);
  Key(f.ApView, Qt::Key_K, ctrl_alt);  // hot key 2, the make
  EXPECT_EQ(dialogs_.Texts(),
            (std::vector<std::string>{"\"make -fmakefile\"\r\rメイクコマンドを実行します。"}));
  // Other combinations stay keys of the window, and once the moment has passed a plain press
  // is no hot key any more.
  Key(f.ApView, Qt::Key_K, Qt::ControlModifier);
  QTest::qWait(400);
  Key(f.ApView, Qt::Key_K, ctrl_alt);
  EXPECT_EQ(dialogs_.Texts().size(), 1u);
}

// The settings dialog made at start-up holds the environment text unread until it is first
// opened from the menu; the memo then shows the file as it was at start-up.
TEST_F(WindowTest, TheSettingsDialogShowsTheEnvironmentTextWhenFirstOpened) {
  TMainForm& f = Start();
  std::unique_ptr<SettingsKey> key = MakeRegistrySettingsKey(RegistryFile());
  EnvSetupContext context;
  context.main_form = &f;
  context.env_definition_path = f.EnvDefinitionPath;
  context.settings_key = key.get();
  TEnvSetupForm setup(context);
  EXPECT_TRUE(setup.EnvFilePending());
  const std::string at_start = ReadFile(f.EnvDefinitionPath);
  WriteFile(f.EnvDefinitionPath + ".new", "[LATER]\r\n");
  std::filesystem::rename(f.EnvDefinitionPath + ".new", f.EnvDefinitionPath);
  QString shown;
  QTimer::singleShot(0, [&] {
    if (QApplication::activeModalWidget() == &setup) shown = setup.EnvFile->toPlainText();
    setup.reject();
  });
  f.EnvSetup->trigger();
  EXPECT_FALSE(setup.EnvFilePending());
  std::string lf = at_start;
  std::erase(lf, '\r');
  EXPECT_EQ(shown.toStdString(), lf);
}

// Each root answers its caption, picture and tree index; a caption set on it later is kept.
TEST_F(StartupTest, TreeRootsShowTheirCaptionPictureAndIndex) {
  TMainForm& f = Start();
  struct Row {
    const char* caption;
    int index;
  } rows[] = {{"全て", 0}, {"(None)", 4}, {"X", 7}, {"Y", 9}};
  ASSERT_EQ(f.ApTree->topLevelItemCount(), 4);
  const QImage picture = PictureIcon(Picture::EnvRoot).pixmap(16).toImage();
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    QTreeWidgetItem* root = f.ApTree->topLevelItem(r);
    EXPECT_EQ(root->text(0), QString::fromUtf8(rows[r].caption));
    EXPECT_EQ(root->data(0, Qt::UserRole).toInt(), rows[r].index);
    EXPECT_EQ(root->icon(0).pixmap(16).toImage(), picture);
    EXPECT_TRUE(
        f.ApTree->findItems(QString::fromUtf8(rows[r].caption), Qt::MatchExactly).contains(root));
  }
  f.ApTree->topLevelItem(2)->setText(0, QStringLiteral("renamed"));
  EXPECT_EQ(f.ApTree->topLevelItem(2)->text(0), QStringLiteral("renamed"));
  EXPECT_EQ(f.ApTree->topLevelItem(2)->data(0, Qt::UserRole).toInt(), 7);
}

// A second start's request that comes first finds the start-up complete as well.
TEST_F(DeferredStartupTest, ARequestBeforeItCompletesItFirst) {
  Seen seen;
  TMainForm& f = CreateDeferred(seen);
  f.show();
  ASSERT_EQ(seen.calls, 0);
  HandleInstanceMessage(f, MakeOpenRequest("/x/y.mak"));
  EXPECT_EQ(seen.calls, 1);
  EXPECT_NE(f.ExecLog, nullptr);
  EXPECT_EQ(hot_keys_.registered.size(), 5u);
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].caption, "関連付実行エラー");
}

}  // namespace
}  // namespace mrv::test
