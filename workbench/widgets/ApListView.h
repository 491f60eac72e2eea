#pragma once
// The project list: a list view whose rows each stand for a section's position and the tree
// index of the node it came from, kept as one small integer a row, with captions made only when
// the view shows them or a caller asks, so a catalogue of a million projects costs a few bytes
// a row.

#include <QAbstractListModel>
#include <QListView>
#include <QListWidgetItem>
#include <cstdint>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace mrv {

/// One row of the list: the position of its section (in the owner's section list) and the tree
/// index that the row carries.
struct ApListRow {
  uint32_t section = 0;
  int32_t tree_index = 0;
  bool operator==(const ApListRow&) const = default;
};

/// The rows in the order the list shows them, each kept as one key that the owner's resolver
/// turns into its row (four bytes a row). The caption of a row is asked of the caption
/// function at each use; the row's tree index is its Qt::UserRole.
class ApListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  /// The text a section shows.
  using Caption = std::function<QString(uint32_t section)>;
  /// The row a key stands for; it must answer for every key given with it while they stand.
  using Resolver = std::function<ApListRow(uint32_t key)>;

  explicit ApListModel(QObject* parent = nullptr);

  void SetCaption(Caption caption) { caption_ = std::move(caption); }
  QString CaptionOf(uint32_t section) const { return caption_ ? caption_(section) : QString(); }
  /// Replaces every row (a model reset).
  void SetRows(std::vector<uint32_t> keys, Resolver resolve);
  /// Removes one row; nothing for a row out of range.
  void RemoveRow(int row);
  int RowCount() const { return static_cast<int>(keys_.size()); }
  /// The row at row, which must be in range.
  ApListRow Row(int row) const { return resolve_(keys_[static_cast<size_t>(row)]); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  std::vector<uint32_t> keys_;
  Resolver resolve_;
  Caption caption_;
};

/// The list view of the project list: single selection, uniform item sizes, the rows given in
/// the order they are shown. currentRowChanged follows the selection model's current row.
///
/// Besides the row interface it offers, as a convenience for callers that address rows as
/// items, the item surface of a list widget (count, item, currentRow, selectedItems,
/// findItems, setCurrentItem, visualItemRect). Its items are handles: QListWidgetItem objects
/// owned by this view and by no list widget, made only for the rows asked for, holding the
/// row's text and its tree index (Qt::UserRole) as they were when made. Every change of the
/// rows (SetRows, RemoveRow) deletes them; a caller must not keep one across such a change.
/// Changing a handle changes nothing in the list.
class ApListView : public QListView {
  Q_OBJECT

 public:
  explicit ApListView(QWidget* parent = nullptr);
  ~ApListView() override;

  ApListModel* Model() const { return model_; }
  /// The text of a section's row (see ApListModel::Caption).
  void SetCaption(ApListModel::Caption caption) { model_->SetCaption(std::move(caption)); }

  /// Replaces every row; afterwards no row is current or selected.
  void SetRows(std::vector<uint32_t> keys, ApListModel::Resolver resolve);
  /// The same with the rows given whole (kept as a table of their own).
  void SetRows(std::vector<ApListRow> rows);
  /// Removes one row (the selection model moves its current row as a list does).
  void RemoveRow(int row);
  int RowCount() const { return model_->RowCount(); }
  /// The row at row, which must be in range.
  ApListRow Row(int row) const { return model_->Row(row); }
  QString RowText(int row) const;
  /// The selected row, or -1.
  int SelectedRow() const;
  /// Makes row current and selected (scrolled into view); -1 leaves no row current or
  /// selected.
  void SelectRow(int row);

  // ---- The item surface (see the class comment) ---------------------------------------------
  int count() const { return RowCount(); }
  /// The handle of row, or null for a row out of range.
  QListWidgetItem* item(int row) const;
  /// The row of a handle of this view, or -1.
  int row(const QListWidgetItem* item) const;
  int currentRow() const;
  /// As a single-selection list widget: the row becomes current and selected.
  void setCurrentRow(int row);
  void setCurrentRow(int row, QItemSelectionModel::SelectionFlags command);
  void setCurrentItem(QListWidgetItem* item) { setCurrentRow(row(item)); }
  QListWidgetItem* currentItem() const { return item(currentRow()); }
  QList<QListWidgetItem*> selectedItems() const;
  /// The handles of the rows whose text matches (Qt::MatchFlags as a list widget takes them).
  QList<QListWidgetItem*> findItems(const QString& text, Qt::MatchFlags flags) const;
  QRect visualItemRect(const QListWidgetItem* item) const;

 signals:
  /// The current row changed (-1: none).
  void currentRowChanged(int row);

 private:
  void DropHandles();

  ApListModel* model_ = nullptr;
  mutable std::unordered_map<int, std::unique_ptr<QListWidgetItem>> handles_;
  mutable std::unordered_map<const QListWidgetItem*, int> handle_rows_;
};

}  // namespace mrv
