/*
 * Tests the list model alone, with text in another code page, and behind an editable combo box.
 * What goes in through SetTexts is compared with what comes out as bytes, as Qt text and as items
 * of the box.
 */
#include "widgets/TextListModel.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

#include "core/codepage.h"
#include "tests/support/qt_test_app.h"

namespace mrv {
namespace {

class TextListModelTest : public ::testing::Test {
 protected:
  // Once for the suite, since the combo box needs an application object.
  static void SetUpTestSuite() { test::EnsureApplication(); }
};

TEST_F(TextListModelTest, RowsAreTheTextsInTheirOrder) {
  TextListModel model;
  QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
  // The empty text is a row of its own: the ends are 6, 6, 9 and 15.
  model.SetTexts({"(None)", "", "ARM", "gcc 12"});
  EXPECT_EQ(reset.count(), 1);
  ASSERT_EQ(model.rowCount(), 4);
  EXPECT_EQ(model.rowCount(model.index(0)), 0);  // a list: no row has children
  const char* const expected[] = {"(None)", "", "ARM", "gcc 12"};
  for (int r = 0; r < 4; ++r) {
    SCOPED_TRACE(r);
    EXPECT_EQ(model.TextAt(static_cast<size_t>(r)), expected[r]);
    EXPECT_EQ(model.data(model.index(r), Qt::DisplayRole).toString(), QString(expected[r]));
    EXPECT_EQ(model.data(model.index(r), Qt::EditRole).toString(), QString(expected[r]));
    EXPECT_FALSE(model.data(model.index(r), Qt::DecorationRole).isValid());
  }
  // One past the last row: the text is empty, and the index is invalid, so data gives a null
  // variant.
  EXPECT_EQ(model.TextAt(4), "");
  EXPECT_FALSE(model.data(model.index(4)).isValid());
  model.SetTexts({});
  EXPECT_EQ(model.rowCount(), 0);
  EXPECT_EQ(model.TextAt(0), "");
}

// The texts are code-page bytes: shown as the code page reads them.
TEST_F(TextListModelTest, TextsAreCodePageBytes) {
  const CodePage saved = CodePage::Current();
  const CodePage cp932 = CodePage::FromName("CP932");
  // Must stay set until data has been read, because the bytes become Qt text only when a row is
  // asked for.
  CodePage::SetCurrent(cp932);
  TextListModel model;
  model.SetTexts({cp932.FromUtf8("設計表")});
  EXPECT_EQ(model.data(model.index(0)).toString(), QString::fromUtf8("設計表"));
  CodePage::SetCurrent(saved);
}

// The surface an editable combo box gives over the model: items, choosing one, free text.
TEST_F(TextListModelTest, AnEditableComboBoxOffersTheRows) {
  QComboBox box;
  box.setEditable(true);
  // Under the default policy Return would try to insert the typed text as an item.
  box.setInsertPolicy(QComboBox::NoInsert);
  auto* model = new TextListModel(&box);
  box.setModel(model);
  // Filled after setModel, so the box has to follow the reset.
  model->SetTexts({"(None)", "ARM", "GCC"});
  ASSERT_EQ(box.count(), 3);
  EXPECT_EQ(box.itemText(1), QStringLiteral("ARM"));
  box.setCurrentIndex(2);
  EXPECT_EQ(box.currentText(), QStringLiteral("GCC"));
  box.setEditText(QStringLiteral("typed"));
  EXPECT_EQ(box.currentText(), QStringLiteral("typed"));
  QTest::keyClick(box.lineEdit(), Qt::Key_Return);
  EXPECT_EQ(box.count(), 3);  // free text adds no row
  EXPECT_EQ(box.findText(QStringLiteral("ARM")), 1);
}

}  // namespace
}  // namespace mrv
