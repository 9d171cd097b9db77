// The four layouts of a dispatch line as data (internal to the library).
//
// A layout is the list of a line's fields from field 4 on, in order: each row
// names the kind of field (which converter reads it), how many consecutive
// fields it takes, the working record and bytes it fills, its limits and
// messages, the condition that opens it, and what follows the field (a Dispatch
// written, the Tank rewritten, the customer finished). A row whose condition is
// closed takes no field number, so later fields move up. The end-of-record field
// (the one ended by CR or LF) has a row of its own. One interpreter
// (Conversion::HandleDispatchField) reads every layout.
//
// A new dispatch field is a new row in its layout's table; a new kind of field
// is a FieldKind and one case of the interpreter.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tqload/messages.h"

namespace trk::tqload {

enum class FieldKind : uint8_t {
  AccessNumber,                // starts the line's records
  AccessNumberNoLeadingZeros,
  ProductAndTank,
  Reference,
  Preset,                      // the kind follows the record type
  UnitPrice,
  TaxValues,                   // tax positions from `position` on
  TaxValuesAfterZeroFirst,     // position 1 is converted from "0.0" before the row's first field
  TaxCode,                     // required text into Dispatch.taxCode
  Text,                        // optional text into the target
  Amount,                      // required number in the range into the target (one double per field)
  AmountWithZeroNinthTax,      // an amount, then tax position 9 built with rate 0
  PaymentType,                 // required number in the range; its whole part is the account's payment type
  BeginningBalance,
  CustomerAccount,
  Name,                        // print and search name
  PrintName,
  SearchName,
  CityLine,
  DirectionsFirst,
  DirectionsMore,
  PermitsAndLocation,
  TicketSelections,
};

// Conditions a row may need, all of them at once (a bit set).
enum Gate : uint16_t {
  kAlways = 0,
  kStandardTaxes = 1 << 0,         // Config tax structure other than "import tax structures"
  kImportTaxes = 1 << 1,
  kNetPriceFeature = 1 << 2,
  kQuenbyFeature = 1 << 3,
  kNoFeaturePrice = 1 << 4,        // neither of the two above
  kBeginningBalance = 1 << 5,      // Config.beginningBalance set
  kComplianceCharge = 1 << 6,      // Config.complianceCharge set
  kTorvaneFeature = 1 << 7,
  kNotTorvane = 1 << 8,
  kExpandedMiscellaneous = 1 << 9, // CfgOfc.expandedMiscellaneous set
  kMiscellaneousCharge = 1 << 10,  // ... clear
  kFormat1Line = 1 << 11,          // record types 43 to 46
};

// What follows a field's conversion; each step says how its result joins the field's.
enum class Then : uint8_t {
  Nothing,
  RewriteTank,                   // always; the field's failure first
  WriteDispatchWhenOk,           // only after success; a failed write ends the line's record
  WriteDispatchWithAccessWhenOk, // the same, the failure message naming the access number
  WriteDispatchAlways,           // whatever the field gave; a failed write (a duplicate too) ends the record
  RewriteTankAndFinish,          // then finish the customer, account always written
  FinishCustomer,                // the account written unless the balance field wrote it
  WriteDispatchAndFinish,        // a duplicate dropped; the customer finished in every case
  WriteDispatchFinishOnSuccess,  // a duplicate ends the line without its customer
};

enum class WorkingRecord : uint8_t { None, Dispatch, Tank, Customer };

// Bytes of a working record: a text field, or the first of `count` doubles.
struct Target {
  WorkingRecord record = WorkingRecord::None;
  uint16_t offset = 0;
  uint16_t size = 0;
};

struct FieldRow {
  FieldKind kind;
  uint8_t count = 1;
  uint16_t gate = kAlways;
  Target target{};
  uint8_t limit = 0;     // Text, TaxCode: at most this many characters; tax kinds: the first position
  double minimum = 0;    // Amount kinds and PaymentType
  double maximum = 0;
  Msg empty = Msg::Count;
  Msg problem = Msg::Count;
  Then then = Then::Nothing;
  Msg thenFailure = Msg::Count;  // the write or rewrite failure's message
};

struct DispatchLayout {
  std::string_view name;
  std::span<const FieldRow> fields;  // from field 4 on
  FieldRow endOfRecord;
};

// The row that reads field `number` (from 4 on) of a layout under the open gates,
// and in `index` the field's place within the row; null past the last row.
const FieldRow* FindDispatchRow(const DispatchLayout& layout, uint16_t openGates, uint32_t number, uint32_t& index);

const DispatchLayout& StandardLayout();     // types 2-5, 43-46; features 0 and 3-7
const DispatchLayout& RidgewayLayout();     // types 2-5, 43-46; feature 1
const DispatchLayout& CorlanLayout();       // types 2-5, 43-46; feature 2
const DispatchLayout& HaldenPryceLayout();  // types 25-28

}  // namespace trk::tqload
