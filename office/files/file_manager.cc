/*
 * Runs the file view over the session's current catalogue file. SetUpList closes every open file
 * except CfgOfc and Config, then opens the current file, creating it when it is not found.
 * FillList then rebuilds list_ from that file's FileView, raises revision_ and calls the observers
 * on either side of the change. Edit, update and delete reach a record through ReadRow, which
 * makes the row's own record the handle's current record before OKVUpdateRec or OKVDeleteRec runs.
 * RunEditor gives a RecordEditor to the EditorRunner together with a save callback that writes the
 * record and refills the list.
 */
#include "office/files/file_manager.h"

#include <algorithm>
#include <cstring>

#include "office/files/messages.h"
#include "schema/records.h"

namespace trk::office::files {

using schema::FileIndex;

FileManager::FileManager(OfficeSession& session, Screen& screen, EditorRunner& editors)
    : session_(session), screen_(screen), editors_(editors) {}

const FileView* FileManager::CurrentView() const { return ViewOf(session_.CurrentFile()); }
uint16_t FileManager::Handle() const { return session_.Catalogue().Handle(session_.CurrentFile()); }
const char* FileManager::FileName() const { return schema::FileNameOf(session_.CurrentFile()); }

// Only the FuelType button depends on features_, and it disappears only while the office
// configuration's map flag is set.
bool FileManager::ButtonVisible(FileIndex file) const { return file != FileIndex::FuelType || !features_.mapFlag; }
bool FileManager::ButtonEnabled(FileIndex file) const { return file != session_.CurrentFile(); }

// The Config record's custom feature and the office configuration's map flag;
// a file that cannot be read counts as "Standard" and no map flag, silently.
void FileManager::ReadFeatures() {
  schema::Catalogue& catalogue = session_.Catalogue();
  // Reset first, so that on a failed read nothing from an earlier call survives (for example after
  // Config was saved with another feature).
  features_ = {};
  schema::ConfigRecord config{};
  if (catalogue.OpenCatalogueFile(FileIndex::Config) == OKV_SUCCESS &&
      OKVReadRec(catalogue.Handle(FileIndex::Config), &config) == OKV_SUCCESS) {
    features_.customFeature = config.customFeature;
  }
  schema::OfficeConfigRecord office{};
  if (catalogue.OpenCatalogueFile(FileIndex::CfgOfc) == OKV_SUCCESS &&
      OKVReadRec(catalogue.Handle(FileIndex::CfgOfc), &office) == OKV_SUCCESS) {
    // Any nonzero byte counts as the map flag being on.
    features_.mapFlag = office.mapProductToCalibration != 0;
  }
}

void FileManager::Start() {
  StartList();
  OpenSingleEditorIfReadable();
}

void FileManager::StartList() {
  ReadFeatures();
  SetUpList();
}

void FileManager::SelectFile(FileIndex file) {
  // The session is changed first because SetUpList, CurrentView, Handle and FileName all read the
  // current file from it.
  session_.SetCurrentFile(file);
  SetUpList();
  OpenSingleEditorIfReadable();
}

void FileManager::OpenSingleEditorIfReadable() {
  const FileView* view = CurrentView();
  // A null view or a keyed view opens nothing.
  if (view == nullptr || !view->singleRecord) return;
  std::vector<uint8_t> record(schema::EntryOf(view->file).recordSize, 0);
  // A failed read opens no editor and shows no message, so an empty Config or SysDefs just shows
  // its list. EditSingle would report the same failure.
  if (OKVReadRec(Handle(), record.data()) == OKV_SUCCESS) EditSingle(*view);
}

void FileManager::CloseFilesExcept(std::initializer_list<FileIndex> kept) {
  schema::Catalogue& catalogue = session_.Catalogue();
  // Walks every catalogue index from Cash up to kCatalogueSize. A handle of 0 means the file is
  // not open and it is skipped. A close failure is shown and the loop still goes on to the other
  // files.
  for (uint16_t i = static_cast<uint16_t>(FileIndex::Cash); i < schema::kCatalogueSize; ++i) {
    const auto file = static_cast<FileIndex>(i);
    if (std::find(kept.begin(), kept.end(), file) != kept.end() || catalogue.Handle(file) == 0) continue;
    if (const uint8_t rc = catalogue.CloseCatalogueFile(file); rc != OKV_SUCCESS) {
      screen_.ShowMessage(Message(Msg::CloseFailed, schema::FileNameOf(file), rc));
    }
  }
}

void FileManager::SetUpList() {
  // The list keeps Config open as well as CfgOfc, so ReadFeatures can reread it; Leave keeps only
  // CfgOfc.
  CloseFilesExcept({FileIndex::CfgOfc, FileIndex::Config});
  schema::Catalogue& catalogue = session_.Catalogue();
  const FileIndex file = session_.CurrentFile();
  uint8_t rc = catalogue.OpenCatalogueFile(file);
  // Only "not found" leads to a create. Any other failure is shown and the list is filled anyway.
  if (rc == OKV_FILE_NOT_FOUND) {
    rc = catalogue.CreateCatalogueFile(file);
    if (rc == OKV_SUCCESS) rc = catalogue.OpenCatalogueFile(file);
  }
  if (rc != OKV_SUCCESS) screen_.ShowMessage(Message(Msg::OpenFailed, FileName(), rc));
  if (const FileView* view = CurrentView()) {
    // kUnchanged keeps whatever the previous file left. Dispatch and Tank switch sorting on and
    // SysDefs switches it off.
    if (view->sorting != FileView::Sorting::kUnchanged) sorting_ = view->sorting == FileView::Sorting::kOn;
  }
  FillList();
}

void FileManager::FillList() {
  // The observer runs while list_ still holds the old rows, so a model can begin its reset before
  // they vanish.
  if (aboutToChange_) aboutToChange_();
  list_ = {};
  if (const FileView* view = CurrentView()) {
    list_.columns = ColumnsOf(*view, features_);
    if (view->singleRecord) {
      FillSingleList(*view);
    } else {
      FillKeyedList(*view);
    }
    // Sorting reorders whole rows, and each row keeps its own address and key, so later edits and
    // deletes still reach the right record.
    if (sorting_) SortRows(list_.rows);
  } else {
    screen_.ShowMessage(Message(Msg::NoListbox, FileName()));
  }
  // This is raised even when the file has no view, so the screen reloads and shows the empty list.
  ++revision_;
  if (changed_) changed_();
}

void FileManager::FillKeyedList(const FileView& view) {
  const uint16_t handle = Handle();
  uint32_t count = 0;
  uint32_t nodes = 0;
  // The record count caps the loop, so a file that grows while it is being read adds no rows past
  // the count taken here.
  if (const uint8_t rc = OKVNumRecords(handle, &count, &nodes); rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::CountFailed, FileName(), rc));
    return;
  }
  const schema::KeyDefinition& key = schema::KeyOf(view.file, view.listKey);
  std::vector<uint8_t> record(schema::EntryOf(view.file).recordSize, 0);
  list_.rows.reserve(count);
  // This reads the first record in listKey order, and OKVReadRecNX reads each following one.
  // OKV_RECORD_NOT_FOUND at the end counts as a normal finish. Any other code is shown together
  // with the number of rows read so far.
  uint8_t rc = OKVReadRecLO(handle, view.listKey, record.data());
  for (uint32_t i = 0; i < count && rc == OKV_SUCCESS; ++i) {
    ListRow row;
    row.cells = CellsOf(view, features_, record);
    // The address lets ReadRow reach this exact record later. ReadRow refuses a row whose address
    // is 0.
    OKVGetRecIX(handle, &row.address);
    // The raw key bytes are kept, and ReadRow compares them byte for byte against the record found
    // at the address.
    row.key.assign(reinterpret_cast<const char*>(record.data()) + key.offset, key.length);
    list_.rows.push_back(std::move(row));
    rc = OKVReadRecNX(handle, view.listKey, record.data());
  }
  if (rc != OKV_SUCCESS && rc != OKV_RECORD_NOT_FOUND) {
    screen_.ShowMessage(Message(Msg::ListReadFailed, FileName(), list_.rows.size(), rc));
  }
}

void FileManager::FillSingleList(const FileView& view) {
  std::vector<uint8_t> record(schema::EntryOf(view.file).recordSize, 0);
  const uint8_t rc = OKVReadRec(Handle(), record.data());
  if (rc == OKV_SUCCESS) {
    list_.rows = SingleRecordRows(view, record);
  } else if (rc != OKV_RECORD_NOT_FOUND) {
    screen_.ShowMessage(Message(Msg::SingleReadFailed, FileName(), rc));
  }
}

// Drops indexes past the list's end, then sorts and removes duplicates. For example, {5, 2, 2, 99}
// over 10 rows becomes {2, 5}.
std::vector<size_t> FileManager::InListOrder(std::span<const size_t> selectedRows) const {
  std::vector<size_t> rows;
  for (const size_t row : selectedRows) {
    if (row < list_.rows.size()) rows.push_back(row);
  }
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

uint8_t FileManager::ReadRow(const ListRow& row, std::vector<uint8_t>& record) const {
  // Callers check that CurrentView is non-null before they get here.
  const FileView& view = *CurrentView();
  // The buffer is resized and zeroed even when the read fails.
  record.assign(schema::EntryOf(view.file).recordSize, 0);
  if (row.address == 0) return OKV_RECORD_NOT_FOUND;
  if (const uint8_t rc = OKVReadRecIX(Handle(), row.address, record.data()); rc != OKV_SUCCESS) return rc;
  // The address may have been given to another record since the list was read.
  const schema::KeyDefinition& key = schema::KeyOf(view.file, view.listKey);
  // A key of another length, or other bytes, means the address now belongs to another record,
  // which counts as not found.
  if (row.key.size() != key.length || std::memcmp(record.data() + key.offset, row.key.data(), key.length) != 0) {
    return OKV_RECORD_NOT_FOUND;
  }
  return OKV_SUCCESS;
}

void FileManager::RunEditor(const FileView& view, std::vector<uint8_t> asRead, const ListRow* row) {
  RecordEditor editor(view, features_, std::move(asRead));
  const bool single = view.singleRecord;
  // The row is copied, so the callback does not depend on the caller's row, which FillList may
  // discard while the editor is open.
  const ListRow target = row ? *row : ListRow{};
  // The callback captures the local editor by reference, so it is valid only during editors_.Run.
  // It returns false only when Build refuses the values; after an engine failure it shows the
  // message and still returns true.
  editor.save = [&](const EditorValues& values) {
    BuildResult built = editor.Build(values);
    if (!built.Ok()) {
      screen_.ShowMessage(built.message);
      return false;
    }
    if (editor.IsNew()) {
      if (const uint8_t rc = OKVCreateRec(Handle(), built.record.data()); rc != OKV_SUCCESS) {
        screen_.ShowMessage(schema::FormatMessage(view.createFailed.c_str(), {rc}));
        return true;
      }
    } else {
      std::vector<uint8_t> current;
      // A keyed record is read again by its address, so OKVUpdateRec writes that row's record
      // rather than whatever the handle last read. A single-record file has only its one record.
      uint8_t rc = single ? OKV_SUCCESS : ReadRow(target, current);
      if (rc == OKV_SUCCESS) rc = OKVUpdateRec(Handle(), built.record.data());
      if (rc != OKV_SUCCESS) screen_.ShowMessage(Message(Msg::UpdateFailed, FileName(), rc));
    }
    if (single && view.file == FileIndex::Config) {
      // Saving Config can change the custom feature, so features_ is read again before the columns
      // are rebuilt.
      ReadFeatures();
    }
    // The list is refilled even after a failed create or update, so it shows what the file really
    // holds.
    FillList();
    return true;
  };
  editors_.Run(editor);
}

void FileManager::NewRecord() {
  const FileView* view = CurrentView();
  if (view == nullptr) {
    screen_.ShowMessage(Message(Msg::NotEditableNew, FileName()));
    return;
  }
  RunEditor(*view, {}, nullptr);
}

void FileManager::EditSingle(const FileView& view) {
  std::vector<uint8_t> record(schema::EntryOf(view.file).recordSize, 0);
  if (const uint8_t rc = OKVReadRec(Handle(), record.data()); rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::EditReadFailed, FileName(), rc));
    return;
  }
  RunEditor(view, std::move(record), nullptr);
}

void FileManager::EditRecord(std::span<const size_t> selectedRows) {
  const FileView* view = CurrentView();
  if (view == nullptr) {
    screen_.ShowMessage(Message(Msg::NotEditableEdit, FileName()));
    return;
  }
  if (view->singleRecord) {
    EditSingle(*view);
    return;
  }
  const std::vector<size_t> rows = InListOrder(selectedRows);
  if (rows.empty()) {
    screen_.ShowMessage(Message(Msg::SelectToEdit));
    return;
  }
  // Only the first selected row in list order is edited. It is copied because saves rebuild list_
  // while the editor is open.
  const ListRow row = list_.rows[rows.front()];
  std::vector<uint8_t> record;
  if (const uint8_t rc = ReadRow(row, record); rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::EditReadFailed, FileName(), rc));
    return;
  }
  RunEditor(*view, std::move(record), &row);
}

void FileManager::DeleteSingle() {
  if (!screen_.AskOkCancel(MessageFormat(Msg::AskDeleteOne))) return;
  std::vector<uint8_t> record(schema::EntryOf(session_.CurrentFile()).recordSize, 0);
  // The read makes the one record current before OKVDeleteRec runs. A failure after the prompt
  // leaves the record in place.
  if (const uint8_t rc = OKVReadRec(Handle(), record.data()); rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::DeleteReadFailed, FileName(), rc));
    return;
  }
  if (const uint8_t rc = OKVDeleteRec(Handle()); rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::DeleteFailed, FileName(), rc));
    return;
  }
  FillList();
}

void FileManager::DeleteRecords(std::span<const size_t> selectedRows) {
  const FileView* view = CurrentView();
  if (view == nullptr) {
    screen_.ShowMessage(Message(Msg::NotEditableDelete, FileName()));
    return;
  }
  if (view->singleRecord) {
    DeleteSingle();
    return;
  }
  const std::vector<size_t> rows = InListOrder(selectedRows);
  if (rows.empty()) {
    screen_.ShowMessage(Message(Msg::SelectToDelete));
    return;
  }
  // The one-or-many prompt is chosen from the count after invalid and duplicate indexes are
  // removed.
  if (!screen_.AskOkCancel(rows.size() == 1 ? view->deletePromptOne : view->deletePromptMany)) return;
  std::vector<uint8_t> record;
  // Each row is handled on its own: a failed read skips only that row. list_ is not rebuilt until
  // after the loop, so the indexes stay valid.
  for (const size_t index : rows) {
    if (const uint8_t rc = ReadRow(list_.rows[index], record); rc != OKV_SUCCESS) {
      screen_.ShowMessage(Message(Msg::DeleteReadFailed, FileName(), rc));
      continue;
    }
    if (const uint8_t rc = OKVDeleteRec(Handle()); rc != OKV_SUCCESS) {
      screen_.ShowMessage(Message(Msg::DeleteFailed, FileName(), rc));
    }
  }
  FillList();
}

// Config is closed here as well; only the office configuration stays open.
void FileManager::Leave() { CloseFilesExcept({FileIndex::CfgOfc}); }

}  // namespace trk::office::files
