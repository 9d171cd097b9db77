// The file management view's logic: which file is shown, its list, and New,
// Edit, Delete and "Main Screen" on it, with every engine call and message.
// The Qt view only forwards button presses and the list's selection here and
// shows List() through a table model.
//
// Contract:
//  - Works on the session's current file and database folder. A file button
//    keeps the folder the view was entered with, so after "&Open..." from
//    another folder the buttons show that folder's files.
//  - The list is rebuilt from the file after every change; Revision() grows
//    each time it is, so the screen knows when to reload.
//  - Selected rows are given as row indexes of List(), in any order; they are
//    handled in list order. Edit and Delete reach each row's own record (by its
//    address, checked against its list key), never another record with the
//    same texts.
//  - Every failure is shown through the Screen and never ends the view.
//  - One thread (the interface thread) uses it.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/files/list_filler.h"
#include "office/files/record_editor.h"

namespace trk::office::files {

class FileManager {
 public:
  FileManager(OfficeSession& session, Screen& screen, EditorRunner& editors);

  // Called just before the list content is cleared and just after it was
  // built again (also while an editor is still open), so a model over List()
  // can reset itself around the change.
  void SetListObserver(std::function<void()> aboutToChange, std::function<void()> changed) {
    aboutToChange_ = std::move(aboutToChange);
    changed_ = std::move(changed);
  }

  // The view's start: StartList, then OpenSingleEditorIfReadable.
  void Start();
  // Reads Config's custom feature and the map flag and sets up the list.
  void StartList();
  // Config and SysDefs open straight into their editor while they hold their record.
  void OpenSingleEditorIfReadable();
  // A file button.
  void SelectFile(schema::FileIndex file);
  void NewRecord();
  void EditRecord(std::span<const size_t> selectedRows);
  void DeleteRecords(std::span<const size_t> selectedRows);
  // "Main Screen": closes the files (the office configuration stays open).
  void Leave();

  schema::FileIndex CurrentFile() const { return session_.CurrentFile(); }
  const ListContent& List() const { return list_; }
  uint64_t Revision() const { return revision_; }
  // A file button is hidden (the fuel types under the map flag) or disabled (the current file).
  bool ButtonVisible(schema::FileIndex file) const;
  bool ButtonEnabled(schema::FileIndex file) const;
  FeatureContext Features() const { return features_; }
  bool SortingOn() const { return sorting_; }

 private:
  const FileView* CurrentView() const;
  uint16_t Handle() const;
  const char* FileName() const;
  void ReadFeatures();
  void SetUpList();
  void FillList();
  void FillKeyedList(const FileView& view);
  void FillSingleList(const FileView& view);
  void CloseFilesExcept(std::initializer_list<schema::FileIndex> kept);
  void EditSingle(const FileView& view);
  void DeleteSingle();
  std::vector<size_t> InListOrder(std::span<const size_t> selectedRows) const;
  // Reads the row's own record and makes it the handle's current record.
  uint8_t ReadRow(const ListRow& row, std::vector<uint8_t>& record) const;
  void RunEditor(const FileView& view, std::vector<uint8_t> asRead, const ListRow* row);

  OfficeSession& session_;
  Screen& screen_;
  EditorRunner& editors_;
  FeatureContext features_;
  bool sorting_ = true;
  ListContent list_;
  uint64_t revision_ = 0;
  std::function<void()> aboutToChange_;
  std::function<void()> changed_;
};

}  // namespace trk::office::files
