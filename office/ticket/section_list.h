// The logic of the section list dialog ("TRK Office Ticket Configurator -
// Text Editor"): the records of one section of "CfgTkt.zdb" as rows, and New,
// Edit, Delete and Insert, which keep the section's orders running 0, 1, 2
// ... without gaps.
//
// Contract:
//  - A row's position is its record's order: Edit, Delete and Insert address
//    records by (section, row position).
//  - Every change goes through the engine on the session's handle of
//    "CfgTkt.zdb" and is followed by a refill of the rows; every failure is
//    shown on the Screen with the section's own wording and the engine's
//    result code, and the file keeps what was written before it.
//  - The record dialog runs through RecordDialogRunner, so tests answer it.
//  - The file stays open when the dialog ends; the ticket view closes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "office/ticket/messages.h"
#include "office/ticket/record_dialog.h"
#include "schema/ticket_layout.h"

namespace trk::office::ticket {

// Runs a record dialog modally; true when it ended with "Save".
class RecordDialogRunner {
 public:
  virtual ~RecordDialogRunner() = default;
  virtual bool Run(RecordDialogController& dialog) = 0;
};

// One row of the list, its five columns as shown.
struct SectionRow {
  std::string order;
  std::string fieldId;
  std::string label;
  std::string labelLength;
  std::string last;
  bool operator==(const SectionRow&) const = default;
};

class SectionListController {
 public:
  SectionListController(OfficeSession& session, Screen& screen, RecordDialogRunner& dialogs, uint8_t section,
                        uint8_t customFeature);

  // Creates the file when missing, opens it and fills the rows.
  void Initialise();
  uint8_t section() const { return section_; }
  const std::vector<SectionRow>& rows() const { return rows_; }

  // `selected`: the selected row positions in list order.
  void New();
  void Edit(const std::vector<int>& selected);
  void Delete(const std::vector<int>& selected);
  void Insert(const std::vector<int>& selected);

 private:
  uint16_t Handle() const;
  void Fill();
  uint32_t DefaultOrderNumber();
  void AddRecord(const schema::TicketLayoutRecord& record, bool inserting);
  void DeleteRow(int position);
  void MakeRoomAt(int position);
  uint8_t ReadEqual(int position, schema::TicketLayoutRecord& record);
  void Show(SectionMsg id, uint8_t rc);

  OfficeSession& session_;
  Screen& screen_;
  RecordDialogRunner& dialogs_;
  uint8_t section_;
  uint8_t customFeature_;
  std::vector<SectionRow> rows_;
};

}  // namespace trk::office::ticket
