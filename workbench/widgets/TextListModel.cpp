/*
 * Packs the texts end to end and finds each again by its end offset, a row starting where the one
 * before it ends. Both members are therefore replaced together, inside one model reset.
 */
#include "widgets/TextListModel.h"

#include "widgets/qt_text.h"

namespace mrv {

TextListModel::TextListModel(QObject* parent) : QAbstractListModel(parent) {}

void TextListModel::SetTexts(const std::vector<std::string>& texts) {
  beginResetModel();
  size_t total = 0;
  for (const std::string& t : texts) total += t.size();
  std::string bytes;
  bytes.reserve(total);
  std::vector<uint64_t> ends;
  ends.reserve(texts.size());
  for (const std::string& t : texts) {
    bytes += t;
    ends.push_back(bytes.size());
  }
  // Views handed out earlier by TextAt point into the old bytes and must not be used any more.
  bytes_ = std::move(bytes);
  ends_ = std::move(ends);
  endResetModel();
}

std::string_view TextListModel::TextAt(size_t row) const {
  if (row >= ends_.size()) return {};
  // For "ab", "", "c" the ends are 2, 2, 3: row 1 is empty and row 2 starts at 2.
  const size_t begin = row == 0 ? 0 : static_cast<size_t>(ends_[row - 1]);
  return std::string_view(bytes_).substr(begin, static_cast<size_t>(ends_[row]) - begin);
}

int TextListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(ends_.size());
}

QVariant TextListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.column() != 0 || (role != Qt::DisplayRole && role != Qt::EditRole))
    return {};
  return ToQt(TextAt(static_cast<size_t>(index.row())));
}

}  // namespace mrv
