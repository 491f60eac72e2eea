// The project browser and editor of the first page.
#include <sys/stat.h>

#include <QTimer>
#include <filesystem>

#include "core/ini_file.h"
#include "forms/FolderSel.h"
#include "forms/main_form_fixture.h"

namespace mrv::test {
namespace {

// Drives the first page of a real TMainForm through its buttons, menu actions, keys and direct
// handler calls, then checks fields, focus, list, tree, boxes and the catalogue on disk. Start
// builds the window over sample projects A, B and C, so a test that changes the files it reads at
// start-up must do so first. Boxes are recorded by dialogs_; an answer must be queued before the
// action that opens the box, and with none queued the tests rely on the confirmation being
// accepted. The helpers below condense the browse and edit states into strings that can be
// compared.
class EditorTest : public MainFormFixture {
 protected:
  // Enabled state of the editor controls, in a fixed order, as a string of 0 and 1.
  std::string EnabledStates() {
    TMainForm& f = *form_;
    std::string s;
    // The groups come out as actions, editor buttons, fields, and last the controls that stay
    // usable in both modes. The two constants below depend on this order, so a control added here
    // needs a digit there too.
    for (QAction* a : {f.NewAp, f.EditAp, f.DeleteAp}) s += a->isEnabled() ? '1' : '0';
    s += ' ';
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.ApInfoEditBtn, f.ApInfoApplyBtn, f.ApInfoCanBtn})
      s += w->isEnabled() ? '1' : '0';
    s += ' ';
    // The list type is spelled out because the pointers have different classes, and a bare braced
    // list of mixed types would not compile in a range-for.
    for (QWidget* w :
         std::initializer_list<QWidget*>{f.ProjectName, f.EnvSelect, f.WorkFolder, f.WorkFolderBtn,
                                         f.MakeFile, f.MakeRefBtn, f.MakeCmd, f.BuildCmd})
      s += w->isEnabled() ? '1' : '0';
    s += ' ';
    for (QWidget* w : std::initializer_list<QWidget*>{f.MakeEditBtn, f.ApTree, f.ApView})
      s += w->isEnabled() ? '1' : '0';
    return s;
  }
  // Browsing offers new, edit and delete plus the edit button, with all eight fields locked.
  // Editing inverts the first three groups, while the make file editor, tree and list stay
  // enabled.
  static constexpr const char* kBrowsing = "111 100 00000000 111";
  static constexpr const char* kEditing = "000 011 11111111 111";

  // Loads the file afresh at each call, so the checks see what was really written and not the
  // form's copy in memory.
  IniFile Catalogue() { return IniFile::Load((prog_ / "Morvane.ini").string()); }
  void Type(QWidget* w, const std::string& text) { TMainForm::SetTextOf(w, text); }
};

TEST_F(EditorTest, NewThenApplyWritesTheProjectAndListsEveryProject) {
  TMainForm& f = Start();
  // Narrowing the list to B first makes the full list after the apply meaningful: it can only come
  // from a refill.
  ClickNode(7);  // X: the list holds B only
  EXPECT_EQ(EnabledStates(), kBrowsing);
  f.NewAp->trigger();
  EXPECT_TRUE(f.Editing());
  EXPECT_EQ(EnabledStates(), kEditing);
  EXPECT_EQ(f.StatusText(1), "プロジェクト編集中");
  EXPECT_EQ(Text(f.ProjectName), "");
  EXPECT_EQ(Text(f.MakeFile), "makefile");
  EXPECT_EQ(Text(f.MakeCmd), "make -f%s");
  EXPECT_EQ(Text(f.BuildCmd), "make -f%s -B");
  EXPECT_TRUE(f.ProjectName->hasFocus());

  Type(f.ProjectName, "New");
  Type(f.EnvSelect, "Y");
  Type(f.WorkFolder, "a");
  f.ApInfoApplyBtn->click();
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  const ShownDialog& q = dialogs_.shown()[0];
  EXPECT_EQ(q.text, "プロジェクト情報を保存します。");
  EXPECT_EQ(q.caption, "確認");
  EXPECT_EQ(q.icon, MsgIcon::Question);
  EXPECT_EQ(q.buttons, MsgButtons::OkCancel);

  EXPECT_FALSE(f.Editing());
  EXPECT_EQ(EnabledStates(), kBrowsing);
  IniFile cat = Catalogue();
  EXPECT_EQ(cat.ReadSections(), (std::vector<std::string>{"A", "B", "C", "New"}));
  // The folder was typed as "a"; the apply appends the separator before storing it, which is why
  // "a/" is expected.
  EXPECT_EQ(cat.ReadSectionValues("New"),
            (std::vector<std::string>{"EnvSelect=Y", "WorkFolder=a/", "MakeFile=makefile",
                                      "MakeCmd=make -f%s", "BuildCmd=make -f%s -B"}));
  // Every project, each with tree index 0, the applied one selected; no tree selection.
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B", "C", "New"}));
  for (int i = 0; i < f.ApView->count(); ++i)
    EXPECT_EQ(f.ApView->item(i)->data(Qt::UserRole).toInt(), 0);
  EXPECT_EQ(SelectedItem(), "New");
  EXPECT_EQ(SelectedNode(), "<none>");
  // The relative "a/" is resolved against the program folder for the status bar, while the
  // catalogue keeps the relative form.
  EXPECT_EQ(f.StatusText(1), prog_.string() + "/a/");
  // The rebuilt tree lists the new project under Y.
  EXPECT_EQ(f.NodeAtTreeIndex(10)->text(0), QStringLiteral("Y"));
  // Before the apply the order is the first root 0, its three projects 1 to 3, (None) 4, A and C 5
  // and 6, X 7, B 8, Y 9. New adds one entry under the first root, which moves Y to 10, and one
  // under Y itself, at 11.
  EXPECT_EQ(f.NodeAtTreeIndex(11)->text(0), QStringLiteral("New"));
  // Saved at shutdown as index 0.
  f.close();
  EXPECT_EQ(StoredLastIndex(), -1);  // 0 equals the index read at start: nothing written
}

TEST_F(EditorTest, ApplyRefusalsKeepEditing) {
  TMainForm& f = Start();
  struct Row {
    const char* name;
    const char* folder;
    const char* message;
  };
  const Row rows[] = {
      {"", "a", "プロジェクト名が不正です"},
      {"P", "missing", "作業フォルダが不正です"},
      {"P", "/no/such/folder/", "作業フォルダが不正です"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.folder);
    dialogs_.Clear();
    // From the second row on the form is already editing and the NewAp action is disabled, so the
    // handler is called directly; triggering the action would do nothing.
    f.NewApClick();
    Type(f.ProjectName, row.name);
    Type(f.WorkFolder, row.folder);
    f.ApInfoApplyBtnClick();
    EXPECT_EQ(dialogs_.Texts(), (std::vector<std::string>{row.message}));
    EXPECT_EQ(dialogs_.shown()[0].kind, ShownDialog::Kind::Message);
    EXPECT_TRUE(f.Editing());
    EXPECT_EQ(Text(f.WorkFolder), row.folder);  // no separator appended before the checks pass
  }
  // A cancelled confirmation keeps editing with the separator appended.
  dialogs_.Clear();
  // The form is still editing after the last refused row, so only the two fields that matter are
  // replaced.
  Type(f.ProjectName, "P");
  Type(f.WorkFolder, "a");
  dialogs_.AnswerBox(MsgResult::Cancel);
  f.ApInfoApplyBtnClick();
  EXPECT_TRUE(f.Editing());
  // The separator is added once the checks pass but before the question, so it remains even when
  // the user declines to save.
  EXPECT_EQ(Text(f.WorkFolder), "a/");
  EXPECT_FALSE(Catalogue().SectionExists("P"));
}

TEST_F(EditorTest, EmptyHomeFolderIsStoredAsTheProgramFolder) {
  TMainForm& f = Start();
  f.NewApClick();
  Type(f.ProjectName, "Here");
  f.ApInfoApplyBtnClick();
  EXPECT_FALSE(f.Editing());
  // The folder field is left untouched here. It is stored as "./", and GetHomeFolder resolves that
  // to the program folder with a single trailing separator, without the dot.
  EXPECT_EQ(Catalogue().ReadString("Here", "WorkFolder"), "./");
  EXPECT_EQ(Text(f.WorkFolder), "./");
  EXPECT_EQ(f.GetHomeFolder(), prog_.string() + "/");
  EXPECT_EQ(f.StatusText(1), prog_.string() + "/");
}

TEST_F(EditorTest, AbsoluteHomeFolderIsStoredAsTypedWithASeparator) {
  TMainForm& f = Start();
  f.NewApClick();
  Type(f.ProjectName, "Abs");
  Type(f.WorkFolder, (prog_ / "c").string());
  f.ApInfoApplyBtnClick();
  // Folder c lies inside the program folder, yet the path is not shortened to "c/": an absolute
  // entry stays absolute.
  EXPECT_EQ(Catalogue().ReadString("Abs", "WorkFolder"), (prog_ / "c").string() + "/");
}

TEST_F(EditorTest, ApplyUnderANewNameKeepsTheOldSection) {
  TMainForm& f = Start();
  ClickItem("B");
  f.ApInfoEditBtn->click();
  EXPECT_TRUE(f.Editing());
  // Editing an existing project puts the focus on the environment set, whereas a new project
  // starts at the name.
  EXPECT_TRUE(f.EnvSelect->hasFocus());
  EXPECT_EQ(Text(f.ProjectName), "B");  // the fields keep what they show
  Type(f.ProjectName, "b2");
  f.ApInfoApplyBtnClick();
  IniFile cat = Catalogue();
  EXPECT_EQ(cat.ReadSections(), (std::vector<std::string>{"A", "B", "C", "b2"}));
  EXPECT_EQ(cat.ReadString("b2", "WorkFolder"), "b/");
  // Only the section being applied is rewritten, so the old one keeps "b" without the separator
  // that b2 received.
  EXPECT_EQ(cat.ReadString("B", "WorkFolder"), "b");
  // The list is ordered without regard to case, so b2 stands before C, although the catalogue
  // holds it last, in file order.
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B", "b2", "C"}));
  EXPECT_EQ(SelectedItem(), "b2");
}

TEST_F(EditorTest, ApplyingAnExistingNameInOtherCaseSelectsIt) {
  TMainForm& f = Start();
  ClickItem("C");
  f.EditApClick();
  Type(f.ProjectName, "c");
  Type(f.MakeFile, "other.mak");
  f.ApInfoApplyBtnClick();
  // Section names match without regard to case: applying "c" updates section C and keeps its
  // spelling instead of adding a fourth section.
  EXPECT_EQ(Catalogue().ReadSections(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Catalogue().ReadString("C", "MakeFile"), "other.mak");
  EXPECT_EQ(SelectedItem(), "C");
}

TEST_F(EditorTest, ACatalogueThatCannotBeWrittenIsReportedAndKeepsEditing) {
  TMainForm& f = Start();
  // The catalogue's folder is gone: the file cannot be created.
  const std::string path = (dir_.path() / "gone" / "Morvane.ini").string();
  // Redirecting the path after Start leaves the loaded projects in memory and makes just the later
  // write fail.
  f.ProjectCatalogue.set_path(path);
  ApplicationTitle() = "A - MorvaneW";
  f.NewApClick();
  Type(f.ProjectName, "N");
  f.ApInfoApplyBtn->click();  // through the handler boundary
  // The first box is the save confirmation, the second the error raised by the write.
  ASSERT_EQ(dialogs_.shown().size(), 2u);
  const ShownDialog& e = dialogs_.shown()[1];
  EXPECT_EQ(e.text, "ファイル " + path + " を作成できません.");
  EXPECT_EQ(e.caption, "A - MorvaneW");
  EXPECT_EQ(e.icon, MsgIcon::Error);
  EXPECT_TRUE(f.Editing());
  // The failed project must not show up in the list, since nothing was stored for it.
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(EditorTest, CancelAsksAndReloadsTheSelectedProject) {
  TMainForm& f = Start();
  ClickItem("A");
  f.EditApClick();
  Type(f.MakeCmd, "changed");
  dialogs_.AnswerBox(MsgResult::Cancel);
  f.ApInfoCanBtn->click();
  EXPECT_TRUE(f.Editing());
  EXPECT_EQ(Text(f.MakeCmd), "changed");
  // The queued Cancel was used up by the first click, so this one is accepted and the stored make
  // command replaces "changed".
  f.ApInfoCanBtn->click();
  EXPECT_FALSE(f.Editing());
  EXPECT_EQ(Text(f.MakeCmd), "make -f%s");
  ASSERT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_EQ(dialogs_.shown()[0].text, "編集を破棄しますか？");
  EXPECT_EQ(dialogs_.shown()[0].caption, "確認");
  EXPECT_EQ(dialogs_.shown()[0].buttons, MsgButtons::OkCancel);
}

TEST_F(EditorTest, CancellingANewProjectWithoutSelectionKeepsTheTypedValues) {
  TMainForm& f = Start();
  f.NewApClick();
  Type(f.ProjectName, "Draft");
  f.ApInfoCanBtnClick();
  EXPECT_FALSE(f.Editing());
  // With nothing selected there is no project to reload, so leaving edit mode does not touch the
  // fields.
  EXPECT_EQ(Text(f.ProjectName), "Draft");
  EXPECT_EQ(EnabledStates(), kBrowsing);
}

TEST_F(EditorTest, EditWithAnEmptyListStartsANewProject) {
  // The catalogue is read at start-up, so it has to be removed before Start for the list to be
  // empty.
  std::filesystem::remove(prog_ / "Morvane.ini");
  TMainForm& f = Start();
  f.EditAp->trigger();
  EXPECT_TRUE(f.Editing());
  EXPECT_EQ(Text(f.MakeFile), "makefile");
  EXPECT_TRUE(f.ProjectName->hasFocus());
}

TEST_F(EditorTest, SelectingWhileEditingReplacesTheFieldsAndStaysEditing) {
  TMainForm& f = Start();
  f.NewApClick();
  Type(f.ProjectName, "Draft");
  // The list stays enabled while editing, so a click can overwrite the draft; no question is asked
  // about the typed values.
  ClickItem("C");
  EXPECT_TRUE(f.Editing());
  EXPECT_EQ(Text(f.ProjectName), "C");
  EXPECT_EQ(f.Caption(), "C - MorvaneW");
}

TEST_F(EditorTest, DeleteAsksWithTheNameAndRemovesTheProject) {
  TMainForm& f = Start();
  f.DeleteAp->trigger();
  EXPECT_EQ(dialogs_.Texts(), (std::vector<std::string>{"ＡＰが選択されていません"}));

  ClickItem("B");
  dialogs_.Clear();
  dialogs_.AnswerBox(MsgResult::Cancel);
  f.DeleteAp->trigger();
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].text, "B\rプロジェクトを削除しますか？");
  EXPECT_EQ(dialogs_.shown()[0].caption, "B - MorvaneW");
  EXPECT_EQ(dialogs_.shown()[0].buttons, MsgButtons::OkCancel);
  EXPECT_TRUE(Catalogue().SectionExists("B"));

  // B is still selected after the declined question, and this second request is accepted.
  f.DeleteAp->trigger();
  EXPECT_EQ(Catalogue().ReadSections(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(Text(f.ProjectName), "");
  EXPECT_EQ(Text(f.BuildCmd), "");
  EXPECT_EQ(f.Caption(), "B - MorvaneW");  // caption and tree stay
  // The environment root still lists it; selecting it clears the fields.
  ClickNode(7);
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"B"}));
  ClickItem("B");
  EXPECT_EQ(Text(f.ProjectName), "");
  EXPECT_EQ(f.Caption(), " - MorvaneW");
  // Deleting it again finds no section and does nothing.
  dialogs_.Clear();
  f.DeleteApClick();
  // The missing section is noticed before the question, so not even a confirmation appears, and
  // the stale entry stays listed.
  EXPECT_TRUE(dialogs_.shown().empty());
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"B"}));
}

TEST_F(EditorTest, DeleteThatCannotWriteKeepsTheEntry) {
  TMainForm& f = Start();
  ClickItem("A");
  f.ProjectCatalogue.set_path((dir_.path() / "gone" / "x.ini").string());
  f.DeleteAp->trigger();
  // Confirmation first, then the write error; the list and the fields are changed only after a
  // successful write.
  EXPECT_EQ(dialogs_.shown().size(), 2u);
  EXPECT_EQ(dialogs_.shown()[1].icon, MsgIcon::Error);
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Text(f.ProjectName), "A");
}

TEST_F(EditorTest, AClickOnAProjectNodeDoesNothing) {
  TMainForm& f = Start();
  ClickNode(7);
  ClickNode(8);  // B under X
  // Only the click on X filled the list. The project node below it neither refills nor empties it.
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"B"}));
  (void)f;
}

TEST_F(EditorTest, MakeFileDialogTakesTheFileNamePart) {
  TMainForm& f = Start();
  ClickItem("A");
  f.EditApClick();
  // The directory of the chosen file is dropped, so even a file from another folder leaves a bare
  // name in the field.
  dialogs_.AnswerChooser(std::string("/elsewhere/dir/proj.mak"));
  f.MakeRefBtn->click();
  EXPECT_EQ(Text(f.MakeFile), "proj.mak");
  ASSERT_EQ(dialogs_.shown().size(), 1u);
  EXPECT_EQ(dialogs_.shown()[0].kind, ShownDialog::Kind::OpenFile);
  // An empty optional stands for a cancelled file dialog, which must leave the field as it was.
  dialogs_.AnswerChooser(std::nullopt);
  f.MakeRefBtnClick();
  EXPECT_EQ(Text(f.MakeFile), "proj.mak");
}

TEST_F(EditorTest, FolderPickerFillsTheHomeFolderOnOk) {
  // The picker is never handed to the form, yet the handler's result comes from it, so it has to
  // exist before the button is used.
  TFolderSelBox picker;
  TMainForm& f = Start();
  // The folder button is disabled while browsing, so a click on it has an effect only in edit
  // mode.
  f.NewApClick();
  auto answer = [&](bool ok, const std::string& typed) {
    // The answer is queued before the button is used, because the handler does not return until
    // the dialog ends; the zero timer fires inside the dialog's event loop. The lambda runs after
    // this function has returned, so ok and typed are captured by value.
    QTimer::singleShot(0, &picker, [&picker, ok, typed] {
      picker.SelectFolder("/tmp");
      picker.ShellTreeView1Click();
      // Typing comes after the tree click, since the click puts the selected folder into the same
      // field and would overwrite it.
      if (!typed.empty()) TMainForm::SetTextOf(picker.FolderName, typed);
      ok ? picker.accept() : picker.reject();
    });
  };
  answer(true, "");
  f.WorkFolderBtn->click();
  EXPECT_EQ(Text(f.WorkFolder), "/tmp");
  answer(false, "/ignored");
  f.WorkFolderBtnClick();
  EXPECT_EQ(Text(f.WorkFolder), "/tmp");
  // Typed text after a click is what OK hands back.
  answer(true, prog_.string());
  f.WorkFolderBtnClick();
  EXPECT_EQ(Text(f.WorkFolder), prog_.string());
  // The picker keeps its text between uses; OK without a click gives it back.
  QTimer::singleShot(0, &picker, [&picker] { picker.accept(); });
  f.WorkFolderBtnClick();
  EXPECT_EQ(Text(f.WorkFolder), prog_.string());
}

TEST_F(EditorTest, TreeKeys) {
  TMainForm& f = Start();
  f.ApTree->setFocus();
  // J and K act as Down and Up; the list follows only on Enter or M.
  f.ApTree->setCurrentItem(f.AllNode);
  Key(f.ApTree, Qt::Key_J);
  EXPECT_EQ(SelectedNode(), "(None)");  // roots are collapsed
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "B", "C"}));
  Key(f.ApTree, Qt::Key_J, Qt::ShiftModifier);
  EXPECT_EQ(SelectedNode(), "X");
  Key(f.ApTree, Qt::Key_M);
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"B"}));
  Key(f.ApTree, Qt::Key_K);
  // K went back from X to (None), and Enter then lists that root's projects, A and C.
  Key(f.ApTree, Qt::Key_Return);
  EXPECT_EQ(ListItems(), (std::vector<std::string>{"A", "C"}));
  // L, and Ctrl+F, move to the list; F alone does not.
  Key(f.ApTree, Qt::Key_L);
  EXPECT_TRUE(f.ApView->hasFocus());
  f.ApTree->setFocus();
  Key(f.ApTree, Qt::Key_F);
  EXPECT_TRUE(f.ApTree->hasFocus());
  Key(f.ApTree, Qt::Key_F, Qt::ControlModifier);
  EXPECT_TRUE(f.ApView->hasFocus());
}

TEST_F(EditorTest, ListKeys) {
  TMainForm& f = Start();
  int console = 0;
  QObject::connect(&f, &TMainForm::ConsoleExecRequested, [&] { ++console; });
  f.ApView->setFocus();
  ClickItem("A");
  // J, Ctrl+N move down and show each project at once; K, Ctrl+P move up.
  Key(f.ApView, Qt::Key_J);
  EXPECT_EQ(SelectedItem(), "B");
  EXPECT_EQ(Text(f.ProjectName), "B");
  Key(f.ApView, Qt::Key_N, Qt::ControlModifier);
  EXPECT_EQ(Text(f.ProjectName), "C");
  Key(f.ApView, Qt::Key_K);
  EXPECT_EQ(Text(f.ProjectName), "B");
  Key(f.ApView, Qt::Key_P, Qt::ControlModifier);
  EXPECT_EQ(Text(f.ProjectName), "A");
  EXPECT_EQ(f.Caption(), "A - MorvaneW");
  // Enter and M ask for the console, also while editing.
  Key(f.ApView, Qt::Key_Return);
  f.EditApClick();
  Key(f.ApView, Qt::Key_M);
  // One request came from Enter while browsing and one from M while editing.
  EXPECT_EQ(console, 2);
  f.ApInfoCanBtnClick();
  // H, and Ctrl+B, move to the tree; B alone does not.
  f.ApView->setFocus();
  Key(f.ApView, Qt::Key_B);
  EXPECT_TRUE(f.ApView->hasFocus());
  Key(f.ApView, Qt::Key_B, Qt::ControlModifier);
  EXPECT_TRUE(f.ApTree->hasFocus());
  f.ApView->setFocus();
  Key(f.ApView, Qt::Key_H);
  EXPECT_TRUE(f.ApTree->hasFocus());
}

TEST_F(EditorTest, FirstArrowInAListWithoutSelectionTakesTheFirstProject) {
  // Each key gets a window of its own, because the rule applies only while nothing is selected.
  // Even Up takes the first project.
  for (int key : {int(Qt::Key_Down), int(Qt::Key_J), int(Qt::Key_Up)}) {
    TMainForm& f = Start();  // first start: nothing selected
    ASSERT_TRUE(f.ApView->selectedItems().isEmpty());
    f.ApView->setFocus();
    Key(f.ApView, key);
    EXPECT_EQ(SelectedItem(), "A") << key;
    EXPECT_EQ(Text(f.ProjectName), "A") << key;
    // A second arrow moves on normally, from A to B, so the special case ends with the first
    // selection.
    Key(f.ApView, Qt::Key_Down);
    EXPECT_EQ(SelectedItem(), "B") << key;
  }
}

}  // namespace
}  // namespace mrv::test
