// The file management view's list as a Qt table model over the controller's
// list content: cells are turned into QStrings only when the view asks, so a
// file of a hundred thousand records costs no widget items.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include "office/files/list_filler.h"

namespace trk::office::app {

class FileListModel final : public QAbstractTableModel {
 public:
  FileListModel(const files::ListContent& list, QObject* parent);

  // Around a change of the content: everything is dropped and read again.
  void BeginReload() { beginResetModel(); }
  void EndReload() { endResetModel(); }
  int ColumnWidth(int column) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const files::ListContent& list_;
  QIcon rowIcon_;
};

}  // namespace trk::office::app
