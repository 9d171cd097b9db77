// The texts of the ticket layout view and its section editors: the one table
// of messages of office/ticket, the wordings that differ by section, and the
// captions of the windows.
//
// Contract: every text a person sees is named here and written nowhere else;
// FormatMessage fills one in with the shared formatter.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "schema/message_format.h"

namespace trk::office::ticket {

enum class Msg : uint8_t {
  // The preview
  CreateFailed, OpenFailed, CloseFailed, RecordUnreadable, SidewaysOverflow, SidewaysUnterminated,
  LineTooLong, SidewaysTaxLines, SidewaysFeeLines, SidewaysAlreadyOpen, SidewaysNotOpen, PdfWriteFailed,
  // The section list and the record dialogs
  EditorCreateFailed, EditorOpenFailed, EditorReadFailed, NoFieldType, NothingToEdit, NothingToDelete,
  ConfirmDeleteOne, ConfirmDeleteMany, InsertNeedsOneRow, InsertReadjustFailed,
  // The record dialog's checks of what was typed
  OrderNotNumber, PadLengthOutOfRange,
  Count
};

const char* MessageText(Msg id);
std::string FormatMessage(Msg id, std::initializer_list<schema::MessageArg> args = {});

// The wordings that differ by section (the header's, trailer's, ... own).
enum class SectionMsg : uint8_t {
  ScanFailed, OrderTaken, CreateFailed, OrderTakenInsert, CreateFailedInsert, EditReadFailed, EditUpdateFailed,
  DeleteReadFailed, DeleteFailed, RenumberFailed, NextReadFailed,
  Count
};

const char* SectionMessageText(uint8_t section, SectionMsg id);
std::string FormatSectionMessage(uint8_t section, SectionMsg id, std::initializer_list<schema::MessageArg> args = {});

// The record dialog's caption of a section ("Header Record Text", ...).
std::string_view RecordDialogCaption(uint8_t section);

namespace caption {
inline constexpr char kViewTitle[] = "Ticket Layout";
inline constexpr char kHeader[] = "Header";
inline constexpr char kTrailer[] = "Trailer";
inline constexpr char kAddendum[] = "Addendum";
inline constexpr char kMiscellaneous[] = "Miscellaneous";
inline constexpr char kWillCall[] = "Will Call";
inline constexpr char kPreview[] = "Preview";
inline constexpr char kPrint[] = "Print...";
inline constexpr char kExportPdf[] = "Export to PDF...";
inline constexpr char kMainScreen[] = "Main Screen";
inline constexpr char kDeliveryTicket[] = "Delivery Ticket";
inline constexpr char kMiscellaneousTicket[] = "Separate Miscellaneous Ticket";
inline constexpr char kWillCallTicket[] = "Will Call Ticket";
inline constexpr char kPdfDialogTitle[] = "Export the ticket preview to PDF";
inline constexpr char kPdfFilter[] = "PDF Files (*.pdf)|*.pdf||";
inline constexpr char kPdfExtension[] = "pdf";

inline constexpr char kEditorTitle[] = "TRK Office Ticket Configurator - Text Editor";
inline constexpr char kNew[] = "New";
inline constexpr char kEdit[] = "Edit";
inline constexpr char kDelete[] = "Delete";
inline constexpr char kInsert[] = "Insert";
inline constexpr char kClose[] = "Close";
inline constexpr char kColumnOrder[] = "Order";
inline constexpr char kColumnFieldId[] = "Field ID";
inline constexpr char kColumnLabel[] = "Label";
inline constexpr char kColumnLabelLength[] = "Label Length";
inline constexpr char kColumnLast[] = "Last?";
inline constexpr char kYes[] = "YES";
inline constexpr char kNo[] = "NO";

inline constexpr char kFieldType[] = "Field type:";
inline constexpr char kOrderNumber[] = "Order #:";
inline constexpr char kMaximumLabelLength[] = "Maximum label length:";
inline constexpr char kFieldId[] = "Field ID:";
inline constexpr char kPadLength[] = "Pad length:";
inline constexpr char kPadLengthWillCall[] = "Pad Length:";
inline constexpr char kLastOnLine[] = "Field is last on this ticket line";
inline constexpr char kLabel[] = "Label:";
inline constexpr char kSave[] = "Save";
inline constexpr char kCancel[] = "Cancel";
}  // namespace caption

}  // namespace trk::office::ticket
