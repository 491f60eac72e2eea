#include "widgets/ApListView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QListWidget>
#include <QSignalSpy>
#include <QTest>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/qt_test_app.h"

namespace mrv {
namespace {

class ApListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    test::EnsureApplication();
    view_ = std::make_unique<ApListView>();
    view_->resize(300, 160);
    view_->SetCaption([this](uint32_t section) {
      ++captions_;
      return QStringLiteral("P%1").arg(section);
    });
  }
  // Rows for sections first..first+n-1, each carrying tree index 100 + section.
  static std::vector<ApListRow> Rows(uint32_t n, uint32_t first = 0) {
    std::vector<ApListRow> rows;
    for (uint32_t s = first; s < first + n; ++s) rows.push_back({s, static_cast<int32_t>(100 + s)});
    return rows;
  }
  void Show() {
    view_->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view_.get()));
  }

  std::unique_ptr<ApListView> view_;
  int captions_ = 0;
};

// What a single-selection list widget and the view do with the same input: the current and the
// selected row after each step.
TEST_F(ApListViewTest, KeysAndClicksMoveAsAListWidgetDoes) {
  QListWidget widget;
  widget.setSelectionMode(QAbstractItemView::SingleSelection);
  widget.setUniformItemSizes(true);
  widget.resize(view_->size());
  widget.setFont(view_->font());
  for (int i = 0; i < 40; ++i) widget.addItem(QStringLiteral("P%1").arg(i));
  view_->SetRows(Rows(40));
  Show();
  widget.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));

  auto state = [](const QAbstractItemView* v) {
    const QModelIndexList sel = v->selectionModel()->selectedIndexes();
    return std::make_pair(v->currentIndex().row(), sel.isEmpty() ? -1 : sel.front().row());
  };
  const std::vector<std::pair<const char*, std::function<void(QAbstractItemView*)>>> steps = {
      {"Down", [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_Down); }},
      {"Down", [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_Down); }},
      {"Up", [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_Up); }},
      {"PageDown", [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_PageDown); }},
      {"End", [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_End); }},
      {"Down at the end", [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_Down); }},
      {"Home", [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_Home); }},
      {"Ctrl+Space",
       [](QAbstractItemView* v) { QTest::keyClick(v, Qt::Key_Space, Qt::ControlModifier); }},
      {"typed P3", [](QAbstractItemView* v) { QTest::keyClicks(v, "P3"); }},
      {"click row 2",
       [](QAbstractItemView* v) {
         QTest::mouseClick(v->viewport(), Qt::LeftButton, {},
                           v->visualRect(v->model()->index(2, 0)).center());
       }},
      {"Ctrl+click row 2",
       [](QAbstractItemView* v) {
         QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::ControlModifier,
                           v->visualRect(v->model()->index(2, 0)).center());
       }},
  };
  ASSERT_EQ(view_->visualRect(view_->Model()->index(1)),
            widget.visualRect(widget.model()->index(1, 0)));
  ASSERT_EQ(view_->viewport()->size(), widget.viewport()->size());
  // The same start: whichever window got the focus first has an unselected current row.
  widget.setCurrentRow(0);
  view_->setCurrentRow(0);
  for (const auto& [what, act] : steps) {
    act(&widget);
    act(view_.get());
    EXPECT_EQ(state(view_.get()), state(&widget)) << what;
  }
}

TEST_F(ApListViewTest, CurrentRowChangesAndClicksAreSignalled) {
  view_->SetRows(Rows(5));
  Show();
  QSignalSpy current(view_.get(), &ApListView::currentRowChanged);
  QSignalSpy clicked(view_.get(), &ApListView::clicked);
  view_->SelectRow(2);
  ASSERT_EQ(current.size(), 1);
  EXPECT_EQ(current.takeFirst().at(0).toInt(), 2);
  QTest::keyClick(view_.get(), Qt::Key_Down);
  ASSERT_EQ(current.size(), 1);
  EXPECT_EQ(current.takeFirst().at(0).toInt(), 3);
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, {},
                    view_->visualItemRect(view_->item(0)).center());
  EXPECT_EQ(clicked.size(), 1);
  ASSERT_EQ(current.size(), 1);
  EXPECT_EQ(current.takeFirst().at(0).toInt(), 0);
  EXPECT_EQ(view_->SelectedRow(), 0);
  // A click below the rows selects nothing new and is no click on a row.
  QTest::mouseClick(view_->viewport(), Qt::LeftButton, {},
                    QPoint(5, view_->viewport()->height() - 2));
  EXPECT_EQ(clicked.size(), 1);
  view_->SelectRow(-1);
  EXPECT_EQ(view_->SelectedRow(), -1);
  EXPECT_EQ(view_->currentRow(), -1);
  ASSERT_EQ(current.size(), 1);
  EXPECT_EQ(current.takeFirst().at(0).toInt(), -1);
}

// Handles carry text and tree index, map back to their row, are the same object while the rows
// stand and go with every change of the rows.
TEST_F(ApListViewTest, ItemHandlesMapBackToTheirRowsUntilTheRowsChange) {
  view_->SetRows(Rows(6, 10));
  EXPECT_EQ(view_->count(), 6);
  QListWidgetItem* h = view_->item(2);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(h->text(), QStringLiteral("P12"));
  EXPECT_EQ(h->data(Qt::UserRole).toInt(), 112);
  EXPECT_EQ(h->listWidget(), nullptr);
  EXPECT_EQ(view_->item(2), h);
  EXPECT_EQ(view_->row(h), 2);
  EXPECT_EQ(view_->item(6), nullptr);
  EXPECT_EQ(view_->item(-1), nullptr);
  QListWidgetItem stranger(QStringLiteral("P12"));
  EXPECT_EQ(view_->row(&stranger), -1);

  view_->setCurrentItem(h);
  EXPECT_EQ(view_->currentRow(), 2);
  ASSERT_EQ(view_->selectedItems().size(), 1);
  EXPECT_EQ(view_->selectedItems().front(), h);
  EXPECT_EQ(view_->currentItem(), h);
  view_->setCurrentItem(nullptr);
  EXPECT_TRUE(view_->selectedItems().isEmpty());

  const QList<QListWidgetItem*> found = view_->findItems(QStringLiteral("P14"), Qt::MatchExactly);
  ASSERT_EQ(found.size(), 1);
  EXPECT_EQ(view_->row(found.front()), 4);
  EXPECT_TRUE(view_->findItems(QStringLiteral("p14"), Qt::MatchExactly).isEmpty());
  EXPECT_EQ(view_->findItems(QStringLiteral("P1"), Qt::MatchStartsWith).size(), 6);

  // Removing a row renumbers the rest; the handles made before are gone.
  view_->RemoveRow(0);
  EXPECT_EQ(view_->count(), 5);
  EXPECT_EQ(view_->row(h), -1);
  EXPECT_EQ(view_->item(2)->text(), QStringLiteral("P13"));
  view_->RemoveRow(9);
  EXPECT_EQ(view_->count(), 5);
  view_->SetRows(Rows(2));
  EXPECT_EQ(view_->item(1)->text(), QStringLiteral("P1"));
  EXPECT_EQ(view_->item(1)->data(Qt::UserRole).toInt(), 101);
}

// A refill leaves no row current or selected; removing the selected row moves the current row
// as a list does, and a new selection takes.
TEST_F(ApListViewTest, RefillAndRemovalClearOrMoveTheSelection) {
  view_->SetRows(Rows(4));
  view_->SelectRow(3);
  EXPECT_EQ(view_->SelectedRow(), 3);
  view_->SetRows(Rows(4));
  EXPECT_EQ(view_->SelectedRow(), -1);
  EXPECT_EQ(view_->currentRow(), -1);
  view_->SelectRow(1);
  view_->RemoveRow(1);
  EXPECT_EQ(view_->RowCount(), 3);
  EXPECT_EQ(view_->RowText(1), QStringLiteral("P2"));
  view_->SelectRow(2);
  EXPECT_EQ(view_->SelectedRow(), 2);
  view_->SelectRow(7);  // out of range: none
  EXPECT_EQ(view_->SelectedRow(), -1);
}

// A long list makes the captions of the rows it shows, not of all of them, and keeps only
// its rows.
TEST_F(ApListViewTest, CaptionsAreMadeOnlyForTheRowsShown) {
  view_->SetRows(Rows(200000));
  Show();
  QApplication::processEvents();
  EXPECT_GT(captions_, 0);
  EXPECT_LT(captions_, 2000);
  captions_ = 0;
  view_->SelectRow(150000);  // scrolled into view
  QApplication::processEvents();
  EXPECT_LT(captions_, 2000);
  EXPECT_EQ(view_->RowText(150000), QStringLiteral("P150000"));
  EXPECT_EQ(view_->Model()->index(150000).data(Qt::UserRole).toInt(), 150100);
  EXPECT_FALSE(view_->Model()->flags(view_->Model()->index(0)) & Qt::ItemIsEditable);
}

}  // namespace
}  // namespace mrv
