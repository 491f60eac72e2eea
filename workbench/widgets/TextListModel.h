#pragma once
// A read-only list of code-page texts for a view or a combo box, held as one block of bytes
// with an offset per row: a list of a million short names costs their bytes and eight more
// each, where items of the standard model cost some hundred bytes a row. Qt text is made
// only for the rows a view asks for.

#include <QAbstractListModel>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mrv {

class TextListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  explicit TextListModel(QObject* parent = nullptr);

  /// Replaces every row with texts, in their order (a reset of the model).
  void SetTexts(const std::vector<std::string>& texts);
  /// The code-page bytes of the row; empty for a row out of range.
  std::string_view TextAt(size_t row) const;
  size_t size() const { return ends_.size(); }

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  /// The row's text for DisplayRole and EditRole (ToQt of its bytes); nothing for other roles.
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

 private:
  std::string bytes_;
  std::vector<uint64_t> ends_;  ///< end of each row in bytes_
};

}  // namespace mrv
