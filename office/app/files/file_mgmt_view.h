// The file management view: the fourteen file buttons, the list of the current
// file's records, and "Main Screen", "New", "Edit" and "Delete". It only wires
// these controls to the controller (office/files/file_manager.h) and shows its
// list through FileListModel; the record editors are RecordDialogs.
//
// The shell makes a new view each time it shows it, after setting the
// session's current file (and, for "&Open..." and "&New", its folder); the
// view sets up its list in its constructor and opens the Config or SysDefs
// editor as soon as the event loop runs. "Main Screen" closes the files and
// emits mainViewRequested().
#pragma once

#include <QTableView>
#include <QWidget>

#include <map>

#include "office/app/files/file_list_model.h"
#include "office/app/files/record_dialog.h"
#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/files/file_manager.h"

class QPushButton;

namespace trk::office::app {

class FileMgmtView : public QWidget {
  Q_OBJECT

 public:
  FileMgmtView(trk::office::OfficeSession& session, trk::office::Screen& screen, QWidget* parent);
  ~FileMgmtView() override;

  QTableView* List() const { return list_; }
  QPushButton* FileButton(schema::FileIndex file) const { return fileButtons_.at(file); }

 signals:
  void mainViewRequested();

 private:
  std::vector<size_t> SelectedRows() const;
  // Runs a controller command and shows what it changed.
  template <typename Command>
  void Do(Command command);
  void Refresh();

  DialogEditorRunner editors_;
  files::FileManager manager_;
  FileListModel* model_ = nullptr;
  QTableView* list_ = nullptr;
  std::map<schema::FileIndex, QPushButton*> fileButtons_;
  uint64_t shownRevision_ = 0;
  bool startEditorPending_ = true;
};

}  // namespace trk::office::app
