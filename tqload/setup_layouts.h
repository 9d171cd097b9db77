// The setup lines as data (internal to the library): base price, discount
// schedule, tax, tax-on-tax and miscellaneous transaction lines, each a list of
// rows from field 4 on (field_rows.h), and the one interpreter that reads them.
//
// The interpreter finds a field's row, skips it while the line's record is
// closed (a failed field ends the record until a row opens it again), converts
// value kinds itself and hands the other kinds to the family of the line, then
// has the family store its record where the row says so. A field past the last
// row is "too many".
//
// A new setup field is a row in its line's table; a new kind of field is a
// FieldKind and one case in the family that carries it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "tqload/field_rows.h"

namespace trk::tqload {

class RunContext;

struct SetupLayout {
  std::string_view name;
  std::span<const FieldRow> fields;  // from field 4 on
  WorkingRecord record;     // the line's record: the one its rows without a target belong to
  Msg tooMany;
  bool tooManyWhileClosed;  // fields past the last row are reported even after a failure
  bool failureEndsRecord;   // a failed field closes the line's record
};

// A tax-on-tax line's label, rate and flags, held aside until its last flag is
// read and only then put into the Tax record.
struct TaxOnTaxValues {
  char label[14];
  double rate;
  uint32_t mask;  // bit k-1: the flag of position k was 1
};

// What a family of setup lines gives the interpreter.
class SetupRecords {
 public:
  // Whether the row's field is read now: its record is open, or the row starts it.
  virtual bool Runs(const FieldRow& row) const = 0;
  virtual bool LineOpen() const = 0;
  virtual void Open(const FieldRow& row) = 0;  // for rows marked `opens`
  virtual void Close(WorkingRecord record) = 0;
  virtual char* Bytes(const Target& target) = 0;
  // A kind that is not a value kind.
  virtual uint8_t Convert(const FieldRow& row, uint32_t index, std::string_view text) = 0;
  virtual uint8_t Store(const FieldRow& row) = 0;

 protected:
  ~SetupRecords() = default;
};

uint8_t HandleSetupField(const SetupLayout& layout, uint32_t number, std::string_view text, SetupRecords& records,
                         RunContext& run);

const SetupLayout& BasePriceLayout();
const SetupLayout& DiscountScheduleLayout();
const SetupLayout& TaxLayout();
const SetupLayout& TaxOnTaxLayout();
const SetupLayout& MiscTransactionLayout();

}  // namespace trk::tqload
