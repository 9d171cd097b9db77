// The vocabulary of line layouts as data (internal to the library).
//
// A layout is the list of a line's fields from field 4 on, in order: each row
// names the kind of field (which converter reads it), how many consecutive
// fields it takes, the working record and bytes it fills, its limits and
// messages, the condition that opens it, and what follows the field. A row
// whose condition is closed takes no field number, so later fields move up.
//
// The value kinds (a number or a text into the row's target, with its "empty"
// and "problem" messages) are converted here for every family of lines; the
// other kinds belong to the family whose lines carry them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tqload/messages.h"

namespace trk::tqload {

class RunContext;

enum class FieldKind : uint8_t {
  // Value kinds, converted by ConvertValueField.
  Text,                        // optional text into the target
  RequiredText,                // text into the target; empty is a failure
  Amount,                      // required number in the range into the target (one double per field)
  OptionalAmount,              // the same, but an empty field is reported and leaves the target as it was
  SmallWhole,                  // required whole number in the range into one byte
  Days,                        // required whole number of 16 bits into two bytes
  // Dispatch lines.
  AccessNumber,                // starts the line's records
  AccessNumberNoLeadingZeros,
  ProductAndTank,
  Reference,
  Preset,                      // the kind follows the record type
  UnitPrice,
  TaxValues,                   // tax positions from `limit` on
  TaxValuesAfterZeroFirst,     // position 1 is converted from "0.0" before the row's first field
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
  // Setup lines.
  ProductCode,                 // starts a base price line: the product read or created
  VolumeLevel,                 // discount level `limit` (0 to 2), checked when all three are read
  TaxReference,                // starts a tax line: the Tax record read or created
  TaxRateByType,               // an amount whose range follows the tax's type (percent or per unit)
  TaxOnTaxFlags,               // one 0/1 flag per field, one bit each
  MiscCode,                    // starts a miscellaneous transaction line: the record read or created
};

bool IsValueKind(FieldKind kind);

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
  // Dispatch lines.
  RewriteTank,                   // always; the field's failure first
  WriteDispatchWhenOk,           // only after success; a failed write ends the line's record
  WriteDispatchWithAccessWhenOk, // the same, the failure message naming the access number
  WriteDispatchAlways,           // whatever the field gave; a failed write (a duplicate too) ends the record
  RewriteTankAndFinish,          // then finish the customer, account always written
  FinishCustomer,                // the account written unless the balance field wrote it
  WriteDispatchAndFinish,        // a duplicate dropped; the customer finished in every case
  WriteDispatchFinishOnSuccess,  // a duplicate ends the line without its customer
  // Setup lines: after the row's last field, the line's record is stored.
  StoreWhenOk,
  StoreAlways,                   // the field's failure first
};

enum class WorkingRecord : uint8_t {
  None,
  Dispatch,
  Tank,
  Customer,
  Product,
  VolumeDiscount,
  CashDiscount,
  Tax,
  TaxOnTaxValues,  // a tax-on-tax line's label, rate and flags, held until its last flag
  MiscTransaction,
};

// Bytes of a working record: a text field, or the first of `count` numbers.
struct Target {
  WorkingRecord record = WorkingRecord::None;
  uint16_t offset = 0;
  uint16_t size = 0;
};

// What a number field leaves in its target when it is empty or refused.
enum class Fallback : uint8_t { Zero, Keep, Minimum };

struct FieldRow {
  FieldKind kind;
  uint8_t count = 1;
  uint16_t gate = kAlways;
  Target target{};
  // Text kinds: at most this many characters; tax kinds: the first position;
  // setup kinds: the level, cash code or new tax type their family reads from it.
  uint8_t limit = 0;
  double minimum = 0;    // number kinds
  double maximum = 0;
  Msg empty = Msg::Count;
  Msg problem = Msg::Count;
  Then then = Then::Nothing;
  Msg thenFailure = Msg::Count;  // the write or rewrite failure's message
  Fallback whenEmpty = Fallback::Zero;
  Fallback whenRefused = Fallback::Zero;
  bool opens = false;    // the row starts its record afresh before its field is read
};

// The row that reads field `number` (from 4 on) under the open gates, and in
// `index` the field's place within the row; null past the last row.
const FieldRow* FindFieldRow(std::span<const FieldRow> rows, uint16_t openGates, uint32_t number, uint32_t& index);

// A value kind's field `index` of the row into `target` (the row's target
// bytes); the messages go to the run's log.
uint8_t ConvertValueField(const FieldRow& row, uint32_t index, std::string_view text, char* target, RunContext& run);

}  // namespace trk::tqload
