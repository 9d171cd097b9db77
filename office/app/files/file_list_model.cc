/*
 * Presents the controller's ListContent as a flat Qt table. It keeps a reference to that content
 * and never copies it, so the content must outlive the model, and changes must be wrapped in
 * BeginReload and EndReload. Each cell is turned into a QString only when the view asks for it.
 */
#include "office/app/files/file_list_model.h"

#include <QApplication>
#include <QStyle>

namespace trk::office::app {

FileListModel::FileListModel(const files::ListContent& list, QObject* parent)
    : QAbstractTableModel(parent), list_(list), rowIcon_(QApplication::style()->standardIcon(QStyle::SP_FileIcon)) {}

int FileListModel::ColumnWidth(int column) const {
  // A column outside the list's columns gets width 0.
  return column >= 0 && static_cast<size_t>(column) < list_.columns.size() ? list_.columns[column].width : 0;
}

int FileListModel::rowCount(const QModelIndex& parent) const {
  // Rows have no children, so any valid parent has zero rows and the table stays flat.
  return parent.isValid() ? 0 : static_cast<int>(list_.rows.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(list_.columns.size());
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || static_cast<size_t>(index.row()) >= list_.rows.size()) return {};
  // Only the first column carries the file icon.
  if (role == Qt::DecorationRole && index.column() == 0) return rowIcon_;
  if (role != Qt::DisplayRole) return {};
  const std::vector<std::string>& cells = list_.rows[index.row()].cells;
  // A row with fewer cells than there are columns shows the missing columns as empty.
  if (static_cast<size_t>(index.column()) >= cells.size()) return {};
  const std::string& cell = cells[index.column()];
  // Cells are taken as UTF-8 with their explicit length, so an embedded NUL does not cut the text
  // short.
  return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole || orientation != Qt::Horizontal) return {};
  if (section < 0 || static_cast<size_t>(section) >= list_.columns.size()) return {};
  return QString::fromStdString(list_.columns[section].caption);
}

}  // namespace trk::office::app
