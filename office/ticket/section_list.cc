// The section list dialog's operations on "CfgTkt.zdb".
#include "office/ticket/section_list.h"

#include "office/ticket/field_table.h"
#include "office/ticket/messages.h"
#include "okv/okv.h"
#include "schema/records.h"

namespace trk::office::ticket {
namespace {

using schema::FileIndex;
using schema::TicketLayoutRecord;

// Key number 0, used by every engine call here. ReadEqual builds its value as the two bytes
// section and order.
constexpr uint16_t kKey = 0;
// The highest order a uint8_t can hold. MakeRoomAt cannot raise a record past it.
constexpr uint8_t kLastOrder = 255;

// Both codes mean a walk ran out of records, not a failure, so they are not reported.
bool EndOfWalk(uint8_t rc) { return rc == OKV_RECORD_NOT_FOUND || rc == OKV_END_OF_FILE; }

// Shows the order one-based. An empty label is replaced by the field's list text when FieldOf
// finds one, but the length column still counts the stored label, which gives "0". The last column
// reads Yes when continuesLine is 0.
SectionRow RowOf(const TicketLayoutRecord& record) {
  const std::string_view label = schema::TextOf(record.label);
  const TicketField* field = FieldOf(record.fieldId);
  return {std::to_string(record.order + 1), std::to_string(record.fieldId),
          std::string(label.empty() && field ? field->listText : label), std::to_string(label.size()),
          record.continuesLine == 0 ? caption::kYes : caption::kNo};
}

}  // namespace

SectionListController::SectionListController(OfficeSession& session, Screen& screen, RecordDialogRunner& dialogs,
                                             uint8_t section, uint8_t customFeature)
    : session_(session), screen_(screen), dialogs_(dialogs), section_(section), customFeature_(customFeature) {}

// Looked up on every call, so operations always use the catalogue's current handle for the file.
uint16_t SectionListController::Handle() const { return session_.Catalogue().Handle(FileIndex::CfgTkt); }

// Each failure is shown and then the next step still runs: a failed create still tries the open,
// and a failed open still fills, whose reads then report their own failure.
void SectionListController::Initialise() {
  schema::Catalogue& catalogue = session_.Catalogue();
  if (!catalogue.FileExists(FileIndex::CfgTkt)) {
    if (const uint8_t rc = catalogue.CreateCatalogueFile(FileIndex::CfgTkt); rc != OKV_SUCCESS) {
      screen_.ShowMessage(FormatMessage(Msg::EditorCreateFailed, {rc}));
    }
  }
  if (const uint8_t rc = catalogue.OpenCatalogueFile(FileIndex::CfgTkt); rc != OKV_SUCCESS) {
    screen_.ShowMessage(FormatMessage(Msg::EditorOpenFailed, {rc}));
  }
  Fill();
}

// Walks the whole file in key order and keeps only this section's records, so rows come out in
// ascending order. A row's position equals its order only while the orders have no gaps.
void SectionListController::Fill() {
  rows_.clear();
  TicketLayoutRecord record{};
  uint8_t rc = OKVReadRecLO(Handle(), kKey, &record);
  while (rc == OKV_SUCCESS) {
    if (record.section == section_) rows_.push_back(RowOf(record));
    rc = OKVReadRecNX(Handle(), kKey, &record);
  }
  if (!EndOfWalk(rc)) {
    screen_.ShowMessage(FormatMessage(Msg::EditorReadFailed, {schema::FileNameOf(FileIndex::CfgTkt), rc}));
  }
}

void SectionListController::Show(SectionMsg id, uint8_t rc) {
  screen_.ShowMessage(FormatSectionMessage(section_, id, {schema::FileNameOf(FileIndex::CfgTkt), rc}));
}

// The key is the section byte followed by the position, truncated to 8 bits. The record read here
// is the one that OKVDeleteRec and OKVUpdateRec on the handle act on afterwards.
uint8_t SectionListController::ReadEqual(int position, TicketLayoutRecord& record) {
  const uint8_t key[2] = {section_, static_cast<uint8_t>(position)};
  return OKVReadRecEQ(Handle(), kKey, key, &record);
}

// Keeps the last order of the section met in the key-order walk and adds 2 to get the next number
// one-based. Orders 0..4 give 6, which BuildRecord stores as order 5. An empty section gives -1 +
// 2 = 1, that is order 0.
uint32_t SectionListController::DefaultOrderNumber() {
  int lastOrder = -1;
  TicketLayoutRecord record{};
  uint8_t rc = OKVReadRecLO(Handle(), kKey, &record);
  while (rc == OKV_SUCCESS) {
    if (record.section == section_) lastOrder = record.order;
    rc = OKVReadRecNX(Handle(), kKey, &record);
  }
  // A failed scan is shown, but a number is still proposed from the records read before it.
  if (!EndOfWalk(rc)) Show(SectionMsg::ScanFailed, rc);
  return static_cast<uint32_t>(lastOrder + 2);
}

void SectionListController::New() {
  RecordDialogController dialog(section_, customFeature_, DialogMode::New);
  dialog.Propose(DefaultOrderNumber());
  if (!dialogs_.Run(dialog)) return;
  if (!dialog.HasFieldType()) {
    screen_.ShowMessage(MessageText(Msg::NoFieldType));
    return;
  }
  // false selects New's wording for any failure message.
  AddRecord(dialog.BuildRecord(), false);
}

// A duplicate key means the order is already taken. On any failure the rows are not refilled, so
// the list keeps its previous contents.
void SectionListController::AddRecord(const TicketLayoutRecord& record, bool inserting) {
  const uint8_t rc = OKVCreateRec(Handle(), &record);
  if (rc == OKV_DUPLICATE_KEY) {
    Show(inserting ? SectionMsg::OrderTakenInsert : SectionMsg::OrderTaken, rc);
  } else if (rc != OKV_SUCCESS) {
    Show(inserting ? SectionMsg::CreateFailedInsert : SectionMsg::CreateFailed, rc);
  } else {
    Fill();
  }
}

// Only the first selected row is edited.
void SectionListController::Edit(const std::vector<int>& selected) {
  if (selected.empty()) {
    screen_.ShowMessage(MessageText(Msg::NothingToEdit));
    return;
  }
  TicketLayoutRecord record{};
  if (const uint8_t rc = ReadEqual(selected.front(), record); rc != OKV_SUCCESS) {
    Show(SectionMsg::EditReadFailed, rc);
    return;
  }
  RecordDialogController dialog(section_, customFeature_, DialogMode::Edit);
  dialog.Load(record);
  if (!dialogs_.Run(dialog)) return;
  const TicketLayoutRecord changed = dialog.BuildRecord();
  // On failure the rows are not refilled.
  if (const uint8_t rc = OKVUpdateRec(Handle(), &changed); rc != OKV_SUCCESS) {
    Show(SectionMsg::EditUpdateFailed, rc);
    return;
  }
  Fill();
}

void SectionListController::Delete(const std::vector<int>& selected) {
  if (selected.empty()) {
    screen_.ShowMessage(MessageText(Msg::NothingToDelete));
    return;
  }
  if (!screen_.AskOkCancel(MessageText(selected.size() == 1 ? Msg::ConfirmDeleteOne : Msg::ConfirmDeleteMany))) {
    return;
  }
  // Each deletion moves the rows after it up by one.
  int handled = 0;
  // Relies on `selected` being ascending. For rows {1, 3}: deleting 1 moves old row 3 to position
  // 2, and 3 - 1 = 2 addresses it.
  for (int position : selected) DeleteRow(position - handled++);
  // Refills once, after all the deletions.
  Fill();
}

// Reads the record, deletes it, then lowers by one the order of each following record of the same
// section, closing the gap: after deleting order 2, order 3 becomes 2 and order 4 becomes 3.
void SectionListController::DeleteRow(int position) {
  TicketLayoutRecord record{};
  if (const uint8_t rc = ReadEqual(position, record); rc != OKV_SUCCESS) {
    Show(SectionMsg::DeleteReadFailed, rc);
    return;
  }
  if (const uint8_t rc = OKVDeleteRec(Handle()); rc != OKV_SUCCESS) {
    Show(SectionMsg::DeleteFailed, rc);
    return;
  }
  uint8_t rc = OKVReadRecNX(Handle(), kKey, &record);
  // The walk stops at the first record of another section, which ends the section's renumbering
  // because records come in (section, order) key order.
  while (rc == OKV_SUCCESS && record.section == section_) {
    --record.order;
    if (rc = OKVUpdateRec(Handle(), &record); rc != OKV_SUCCESS) {
      Show(SectionMsg::RenumberFailed, rc);
      return;
    }
    rc = OKVReadRecNX(Handle(), kKey, &record);
  }
  // Running into the next section ends the walk with success, and nothing is shown.
  if (rc != OKV_SUCCESS && !EndOfWalk(rc)) Show(SectionMsg::NextReadFailed, rc);
}

void SectionListController::Insert(const std::vector<int>& selected) {
  if (selected.size() != 1) {
    screen_.ShowMessage(MessageText(Msg::InsertNeedsOneRow));
    return;
  }
  const int position = selected.front();
  RecordDialogController dialog(section_, customFeature_, DialogMode::Insert);
  // Position + 1 is the selected row's one-based number, so the new record takes that row's order
  // and the rows from there move down one.
  dialog.Propose(static_cast<uint32_t>(position + 1));
  if (!dialogs_.Run(dialog)) return;
  if (!dialog.HasFieldType()) {
    screen_.ShowMessage(MessageText(Msg::NoFieldType));
    return;
  }
  // Runs before the add so the order is free. It is not undone if the add then fails.
  MakeRoomAt(position);
  AddRecord(dialog.BuildRecord(), true);
}

// From the end of the file backwards, every record of the section from the
// position on moves up by one order.
void SectionListController::MakeRoomAt(int position) {
  // Walks from the highest key backwards, so each record moves into an order the record above it
  // has already left, and no raise collides with an existing key. The walk stops at the first
  // record of the section below `position`; records of other sections are skipped.
  TicketLayoutRecord record{};
  uint8_t rc = OKVReadRecHI(Handle(), kKey, &record);
  while (rc == OKV_SUCCESS) {
    if (record.section == section_) {
      if (record.order < position) break;
      // Order 255 has no place above it: raising it would wrap onto order 0.
      uint8_t update = OKV_DUPLICATE_KEY;
      if (record.order != kLastOrder) {
        ++record.order;
        update = OKVUpdateRec(Handle(), &record);
      }
      // A failure is shown and the walk carries on with the remaining records.
      if (update != OKV_SUCCESS) screen_.ShowMessage(FormatMessage(Msg::InsertReadjustFailed, {update}));
    }
    rc = OKVReadRecPR(Handle(), kKey, &record);
  }
}

}  // namespace trk::office::ticket
