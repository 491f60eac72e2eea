/*
 * Checks the scripted dialog service through its answer queue and record, and the Qt service by
 * running real modal dialogs. A Qt box or chooser blocks its caller, so those tests first queue an
 * action with WhenShown and then make the blocking call. The action runs inside the dialog's own
 * event loop, notes what is shown and closes the dialog. Captured locals carry the findings back,
 * to be compared once the call has returned.
 */
#include "platform/dialog_service.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/dialog_service_qt.h"
#include "tests/support/qt_test_app.h"
#include "tests/support/test_support.h"

namespace mrv {
namespace {

TEST(DialogService, ErrorReportAppendsFullStopAboveDot) {
  // The limit is '.' (0x2E): 'c' (0x63) and '/' (0x2F) lie above it and gain a full stop, while
  // '-' (0x2D) and '.' itself do not. Empty text stays empty.
  struct Row {
    std::string in, out;
  } rows[] = {
      {"abc", "abc."},           {"ends.", "ends."},
      {"dash-", "dash-"},  // '-' is below '.'
      {"slash/", "slash/."},     {"", ""},
      {"\x95\x5C", "\x95\x5C."},  // a multibyte last character: its byte code is above '.'
  };
  for (const auto& r : rows) EXPECT_EQ(ErrorReportText(r.in), r.out) << r.in;
}

TEST(DialogService, ScriptedServiceRecordsAndAnswers) {
  ScriptedDialogService dialogs;
  EXPECT_EQ(&DialogService::Current(), &dialogs);
  dialogs.AnswerBox(MsgResult::No);
  EXPECT_EQ(DialogService::Current().MessageBox("q?", "確認", MsgIcon::Question, MsgButtons::YesNo),
            MsgResult::No);
  // The one queued answer went to the box before, so this one gets the default, Ok.
  EXPECT_EQ(DialogService::Current().MessageBox("q2", "c", MsgIcon::Question, MsgButtons::OkCancel),
            MsgResult::Ok);
  ApplicationTitle() = "proj - MorvaneW";
  ShowErrorReport("bad thing");
  // Two boxes and the error report make three, so the report is at index 2.
  ASSERT_EQ(dialogs.shown().size(), 3u);
  EXPECT_EQ(dialogs.shown()[2].caption, "proj - MorvaneW");
  EXPECT_EQ(dialogs.shown()[2].text, "bad thing.");
  EXPECT_EQ(dialogs.shown()[2].icon, MsgIcon::Error);
  // The title is one shared string, so it is put back for the tests that follow.
  ApplicationTitle() = "MorvaneW";
}

// Acts on the modal window once the box or dialog runs.
template <typename W, typename F>
void WhenShown(F act) {
  // The zero timer fires only when an event loop turns, here the one the dialog starts, so it must
  // be set before the blocking call. W must match the window that opens, or the assertion ends the
  // lambda before act can close it.
  QTimer::singleShot(0, [act] {
    auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
    ASSERT_NE(w, nullptr);
    act(w);
  });
}

TEST(QtDialogService, BoxesShowJapaneseButtonsAndPlainTextLines) {
  test::EnsureApplication();
  struct Row {
    MsgButtons buttons;
    QStringList texts;
    QString press;  // empty: the box is closed without a button
    MsgResult result;
  } rows[] = {
      {MsgButtons::Ok, {"OK"}, "OK", MsgResult::Ok},
      {MsgButtons::OkCancel, {"OK", "キャンセル"}, "キャンセル", MsgResult::Cancel},
      {MsgButtons::OkCancel, {"OK", "キャンセル"}, "", MsgResult::Cancel},
      {MsgButtons::YesNo, {"はい(&Y)", "いいえ(&N)"}, "はい(&Y)", MsgResult::Yes},
      {MsgButtons::YesNo, {"はい(&Y)", "いいえ(&N)"}, "", MsgResult::No},
      {MsgButtons::YesNoCancel,
       {"はい(&Y)", "いいえ(&N)", "キャンセル"},
       "いいえ(&N)",
       MsgResult::No},
  };
  for (const auto& r : rows) {
    QStringList seen;
    QString title, text, default_text;
    WhenShown<QMessageBox>([&](QMessageBox* box) {
      title = box->windowTitle();
      text = box->text();
      // Buttons carry no style icon: a box shown at every run would otherwise leave its
      // painted icons in Qt's pixmap cache (figures: bench/repeat_run_bench).
      for (auto* b : box->buttons()) {
        seen << b->text();
        EXPECT_TRUE(b->icon().isNull()) << b->text().toStdString();
      }
      default_text = box->defaultButton() ? box->defaultButton()->text() : QString();
      // An empty press matches no button text, so the loop falls through and the box is closed
      // without a choice.
      for (auto* b : box->buttons())
        if (b->text() == r.press) return b->click();
      box->close();
    });
    MsgResult got = DialogService::Current().MessageBox("一行目\r<b>二行目</b>", "確認",
                                                        MsgIcon::Question, r.buttons);
    EXPECT_EQ(got, r.result) << r.press.toStdString();
    // The order in which Qt lists the buttons is not checked, so both lists are sorted. r.texts
    // stays unsorted because its first entry is the expected default button.
    seen.sort();
    QStringList want = r.texts;
    want.sort();
    EXPECT_EQ(seen, want);
    EXPECT_EQ(default_text, r.texts.front());
    EXPECT_EQ(title, QString("確認"));
    EXPECT_EQ(text, QString("一行目\n<b>二行目</b>"));
  }
}

TEST(QtDialogService, FileChooserTakesTheFilterOfTheOriginalForm) {
  test::EnsureApplication();
  const std::string filter = "メイクファイル(*.mak)|*.mak|すべてのファイル(*.*)|*.*";
  // The first description already ends with its pattern list and is kept. In the second, "*.*" has
  // become "*", so the text does not end with "(*)" and gains it.
  EXPECT_EQ(QtNameFilters(filter),
            (QStringList{"メイクファイル(*.mak)", "すべてのファイル(*.*) (*)"}));
  EXPECT_EQ(QtNameFilters("C|*.c;*.h"), QStringList{"C (*.c *.h)"});
  test::TempDir dir;
  test::WriteFile(dir / "x.mak", "");
  QStringList filters;
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    filters = d->nameFilters();
    d->selectFile(QString::fromStdString(dir / "x.mak"));
    // QFileDialog makes accept() protected, so it is called by name through the meta-object
    // system.
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(DialogService::Current().ChooseOpenFile("開く", filter, dir.path().string(), ""),
            dir / "x.mak");
  EXPECT_EQ(filters, QtNameFilters(filter));
  // Cancelling gives nothing, even with a name preselected.
  WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(DialogService::Current().ChooseOpenFile("開く", filter, dir.path().string(), "x.mak"),
            std::nullopt);
}

// The dialog shows the descriptions as written, while "*.*" still lists files without a dot.
TEST(QtDialogService, FileChooserShowsTheDescriptionsAsWritten) {
  test::EnsureApplication();
  const std::string filter = "全て(*.*)|*.*|EXE(*.exe)|*.exe|C|*.c";
  // "C" names no patterns in parentheses, so its caption falls back to Qt's form.
  EXPECT_EQ(FilterCaptions(filter), (QStringList{"全て(*.*)", "EXE(*.exe)", "C (*.c)"}));
  test::TempDir dir;
  test::WriteFile(dir / "makefile", "");
  QStringList shown;
  bool listed = false;
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    for (int i = 0; types && i < types->count(); ++i) shown << types->itemText(i);
    // Set when Qt's own dialog is recognised, by its option or by the combo box the captions are
    // read from.
    listed = d->testOption(QFileDialog::DontUseNativeDialog) || types != nullptr;
    d->selectFile(QString::fromStdString(dir / "makefile"));
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(DialogService::Current().ChooseOpenFile("開く", filter, dir.path().string(), ""),
            dir / "makefile");
  EXPECT_TRUE(listed);
  EXPECT_EQ(shown, (QStringList{"全て(*.*)", "EXE(*.exe)", "C (*.c)"}));
}

TEST(QtDialogService, SaveChooserOffersTheNameAndTakesANewFile) {
  test::EnsureApplication();
  test::TempDir dir;
  const std::string filter = "テキストファイル(*.txt)|*.txt|すべてのファイル(*.*)|*.*";
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
  QStringList chosen;
  WhenShown<QFileDialog>([&](QFileDialog* d) {
    mode = d->acceptMode();
    // Read before accepting, to show that the offered name is already selected, resolved against
    // the initial folder.
    chosen = d->selectedFiles();
    QMetaObject::invokeMethod(d, "accept");
  });
  EXPECT_EQ(DialogService::Current().ChooseSaveFile("保存", filter, dir.path().string(), "log.txt"),
            dir / "log.txt");
  EXPECT_EQ(mode, QFileDialog::AcceptSave);
  EXPECT_EQ(chosen, QStringList{QString::fromStdString(dir / "log.txt")});
  WhenShown<QFileDialog>([](QFileDialog* d) { d->reject(); });
  EXPECT_EQ(DialogService::Current().ChooseSaveFile("保存", filter, dir.path().string(), "log.txt"),
            std::nullopt);
}

TEST(QtDialogService, FolderChoiceGoesToTheInstalledPicker) {
  test::EnsureApplication();
  std::string seen;
  // No WhenShown is needed here, as the installed picker answers at once and no dialog opens.
  SetFolderChooser([&](const std::string& title, const std::string& initial) {
    seen = title + "|" + initial;
    return std::optional<std::string>("/chosen");
  });
  EXPECT_EQ(DialogService::Current().ChooseFolder("作業フォルダ", "/start"), "/chosen");
  EXPECT_EQ(seen, "作業フォルダ|/start");
  // The picker refers to the local variable seen and would outlive it in the static slot, so it is
  // removed before the test returns.
  SetFolderChooser({});
}

}  // namespace
}  // namespace mrv
