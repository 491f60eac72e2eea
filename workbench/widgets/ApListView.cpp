/*
 * Shows a flat list whose model keeps only an integer key per row and resolves section, caption
 * and tree index on demand. The view sends row changes to the model and keeps current row and
 * selection in the selection model. For callers that want items it makes handles lazily and caches
 * them in two maps, from row to handle and back, which are filled together and cleared together.
 */
#include "widgets/ApListView.h"

#include <QItemSelectionModel>

namespace mrv {

ApListModel::ApListModel(QObject* parent) : QAbstractListModel(parent) {}

void ApListModel::SetRows(std::vector<uint32_t> keys, Resolver resolve) {
  beginResetModel();
  keys_ = std::move(keys);
  keys_.shrink_to_fit();
  resolve_ = std::move(resolve);
  endResetModel();
}

void ApListModel::RemoveRow(int row) {
  if (row < 0 || static_cast<size_t>(row) >= keys_.size()) return;
  beginRemoveRows(QModelIndex(), row, row);
  keys_.erase(keys_.begin() + row);
  endRemoveRows();
}

int ApListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(keys_.size());
}

QVariant ApListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || static_cast<size_t>(index.row()) >= keys_.size())
    return {};
  // The resolver runs before the role is looked at, so it is called even for roles answered with
  // nothing and should be cheap.
  const ApListRow r = Row(index.row());
  switch (role) {
    case Qt::DisplayRole:
      return CaptionOf(r.section);
    case Qt::UserRole:
      return r.tree_index;
    default:
      return {};
  }
}

Qt::ItemFlags ApListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
}

ApListView::ApListView(QWidget* parent) : QListView(parent), model_(new ApListModel(this)) {
  setModel(model_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The connection must follow setModel, which gives the view a new selection model. An invalid
  // current index has row -1, the signal's value for none.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { emit currentRowChanged(current.row()); });
}

ApListView::~ApListView() = default;

void ApListView::SetRows(std::vector<uint32_t> keys, ApListModel::Resolver resolve) {
  DropHandles();
  // A model reset clears the selection model without signals; clearing it first lets
  // currentRowChanged report -1.
  selectionModel()->clear();
  model_->SetRows(std::move(keys), std::move(resolve));
}

void ApListView::SetRows(std::vector<ApListRow> rows) {
  std::vector<uint32_t> keys(rows.size());
  for (size_t k = 0; k < keys.size(); ++k) keys[k] = static_cast<uint32_t>(k);
  // The resolver shares ownership of the table, so the rows live as long as any copy of it. Keys
  // are table positions: after row 1 of three is removed, keys 0 and 2 remain and still find their
  // entries.
  auto table = std::make_shared<const std::vector<ApListRow>>(std::move(rows));
  SetRows(std::move(keys), [table](uint32_t key) { return (*table)[key]; });
}

void ApListView::RemoveRow(int row) {
  // Handles are cached by row number, and a removal shifts the rows after it: once row 2 is gone,
  // the old row 3 would be answered with the handle of the removed one.
  DropHandles();
  model_->RemoveRow(row);
}

QString ApListView::RowText(int row) const {
  if (row < 0 || row >= RowCount()) return {};
  return model_->CaptionOf(Row(row).section);
}

int ApListView::SelectedRow() const {
  const QModelIndexList selected = selectionModel()->selectedIndexes();
  return selected.isEmpty() ? -1 : selected.front().row();
}

void ApListView::SelectRow(int row) {
  if (row < 0 || row >= RowCount()) {
    selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    // Current row and selection are separate states, so both are cleared.
    selectionModel()->clearSelection();
    return;
  }
  selectionModel()->setCurrentIndex(model_->index(row), QItemSelectionModel::ClearAndSelect);
}

// Repeated calls for a row return the same pointer until the handles are dropped. The view keeps
// ownership, so callers must not delete it.
QListWidgetItem* ApListView::item(int row) const {
  if (row < 0 || row >= RowCount()) return nullptr;
  auto found = handles_.find(row);
  if (found != handles_.end()) return found->second.get();
  auto handle = std::make_unique<QListWidgetItem>(RowText(row));
  handle->setData(Qt::UserRole, Row(row).tree_index);
  QListWidgetItem* made = handle.get();
  handle_rows_.emplace(made, row);
  handles_.emplace(row, std::move(handle));
  return made;
}

// Only the pointer's value is looked up, so null or another list's item gives -1.
int ApListView::row(const QListWidgetItem* item) const {
  auto found = handle_rows_.find(item);
  return found == handle_rows_.end() ? -1 : found->second;
}

int ApListView::currentRow() const { return currentIndex().row(); }

void ApListView::setCurrentRow(int row) { setCurrentRow(row, QItemSelectionModel::ClearAndSelect); }

void ApListView::setCurrentRow(int row, QItemSelectionModel::SelectionFlags command) {
  const QModelIndex index = row >= 0 && row < RowCount() ? model_->index(row) : QModelIndex();
  selectionModel()->setCurrentIndex(index, command);
}

QList<QListWidgetItem*> ApListView::selectedItems() const {
  QList<QListWidgetItem*> out;
  for (const QModelIndex& index : selectionModel()->selectedIndexes())
    out.push_back(item(index.row()));
  return out;
}

QList<QListWidgetItem*> ApListView::findItems(const QString& text, Qt::MatchFlags flags) const {
  QList<QListWidgetItem*> out;
  if (RowCount() == 0) return out;
  // Starting at row 0 with -1 for unlimited hits covers the whole list, and a caption is made for
  // each row compared. An empty model has no valid start index, hence the early return.
  const QModelIndexList found = model_->match(model_->index(0), Qt::DisplayRole, text, -1, flags);
  for (const QModelIndex& index : found) out.push_back(item(index.row()));
  return out;
}

QRect ApListView::visualItemRect(const QListWidgetItem* item) const {
  const int r = row(item);
  return r < 0 ? QRect() : visualRect(model_->index(r));
}

void ApListView::DropHandles() {
  handle_rows_.clear();
  handles_.clear();
}

}  // namespace mrv
