// The tables of the setup lines and their interpreter (see setup_layouts.h).
#include "tqload/setup_layouts.h"

#include "schema/records.h"
#include "tqload/field_convert.h"
#include "tqload/run_context.h"

namespace trk::tqload {

namespace {

using schema::CashDiscountRecord;
using schema::MiscTranRecord;
using schema::ProductRecord;
using schema::TaxRecord;
using schema::VolumeDiscountRecord;

// Packs a field's place in a working record into a Target. The offset and size are narrowed to 16
// bits, so every offset the tables compute must stay below 65536.
constexpr Target In(WorkingRecord record, size_t offset, size_t size) {
  return {record, static_cast<uint16_t>(offset), static_cast<uint16_t>(size)};
}

// The tables use each bound symmetrically, with the minimum set to its negation. The exception is
// the volume per-unit discounts, whose minimum is 0.
constexpr double kPrice = 99.9999;    // prices and per-unit amounts: [-99.9999, 99.9999]
constexpr double kPercent = 99.999;   // percentages: [-99.999, 99.999]
constexpr double kCharge = 999.99;    // charges: [-999.99, 999.99]
constexpr uint8_t kLabelMax = 13;

// Base price line. Field 4 picks the product and opens its record, and the next row sets
// unitPrice. An empty or refused price leaves the stored one. The last row covers the nine tax
// values, and the product is stored only after the ninth of them converted, with
// ProductUpdateFailed logged if that store fails.
constexpr FieldRow kBasePriceFields[] = {
    {.kind = FieldKind::ProductCode, .opens = true},
    {.kind = FieldKind::Amount,
     .target = In(WorkingRecord::Product, offsetof(ProductRecord, unitPrice), 8),
     .minimum = -kPrice,
     .maximum = kPrice,
     .empty = Msg::BasePriceEmpty,
     .problem = Msg::BasePriceProblem,
     .then = Then::StoreWhenOk,
     .thenFailure = Msg::ProductUpdateFailed,
     .whenEmpty = Fallback::Keep,
     .whenRefused = Fallback::Keep},
    {.kind = FieldKind::TaxValues,
     .count = 9,
     .limit = 1,
     .then = Then::StoreWhenOk,
     .thenFailure = Msg::ProductUpdateFailed},
};

// The three levels of the volume discount with the per-unit discount of each,
// then three cash discount intervals of days, percent and per-unit discount,
// each stored under its own code 1 to 3.
constexpr FieldRow VolumeLevel(uint8_t level) {
  // The level (0, 1 or 2) rides in `limit`. Only level 0 is marked `opens`, so once a failure
  // closes the record, levels 1 and 2 and their discounts are skipped until the next line opens it
  // again.
  return {.kind = FieldKind::VolumeLevel, .limit = level, .opens = level == 0};
}

constexpr FieldRow PerUnitDiscount(int category, Msg empty, Msg problem) {
  // Addresses one element of the record's category array. For category 2 the offset is
  // offsetof(category) + 2 * sizeof(VolumeCategory) + offsetof(perUnitDiscount). Only the category
  // 2 row stores the volume record, so all three levels are written together. The range 0 to
  // kPrice refuses negative volume discounts, unlike the cash per-unit discount.
  return {.kind = FieldKind::Amount,
          .target = In(WorkingRecord::VolumeDiscount,
                       offsetof(VolumeDiscountRecord, category) + category * sizeof(schema::VolumeCategory) +
                           offsetof(schema::VolumeCategory, perUnitDiscount),
                       8),
          .minimum = 0,
          .maximum = kPrice,
          .empty = empty,
          .problem = problem,
          .then = category == 2 ? Then::StoreWhenOk : Then::Nothing,
          .thenFailure = category == 2 ? Msg::VolumeCreateFailed : Msg::Count};
}

// Each code carries its interval in the record's first place.
constexpr size_t kFirstInterval = offsetof(CashDiscountRecord, interval);

// Carries the cash code 1 to 3 in `limit` and reopens the cash record. All three codes write their
// days into the same first-interval bytes, so each code's values are built in one place and stored
// by kCashPerUnit before the next CashDays row starts the following code.
constexpr FieldRow CashDays(uint8_t code) {
  return {.kind = FieldKind::Days,
          .target = In(WorkingRecord::CashDiscount, kFirstInterval + offsetof(schema::CashInterval, days), 2),
          .limit = code,
          .empty = Msg::CashDaysEmpty,
          .problem = Msg::CashDaysProblem,
          .whenEmpty = Fallback::Keep,
          .whenRefused = Fallback::Keep,
          .opens = true};
}

// Converts the percent of the current cash code into the first interval. An empty or refused value
// leaves the stored one. Nothing is stored here; kCashPerUnit, two rows later, does that.
constexpr FieldRow kCashPercent{
    .kind = FieldKind::Amount,
    .target = In(WorkingRecord::CashDiscount, kFirstInterval + offsetof(schema::CashInterval, percentDiscount), 8),
    .minimum = -kPercent,
    .maximum = kPercent,
    .empty = Msg::CashPercentEmpty,
    .problem = Msg::CashPercentProblem,
    .whenEmpty = Fallback::Keep,
    .whenRefused = Fallback::Keep};

// The last row of each cash code. After the per-unit amount converts, it stores the cash record
// built by the two rows before it. If that store fails, CashCreateFailed is logged.
constexpr FieldRow kCashPerUnit{
    .kind = FieldKind::OptionalAmount,
    .target = In(WorkingRecord::CashDiscount, kFirstInterval + offsetof(schema::CashInterval, perUnitDiscount), 8),
    .minimum = -kPrice,
    .maximum = kPrice,
    .empty = Msg::CashPerUnitEmpty,
    .problem = Msg::CashPerUnitProblem,
    .then = Then::StoreWhenOk,
    .thenFailure = Msg::CashCreateFailed,
    .whenEmpty = Fallback::Keep,
    .whenRefused = Fallback::Keep};

// Three volume level/discount pairs, then the same three cash rows repeated for codes 1, 2 and 3.
// The cash rows are shared constants, so one row serves every code, and the code itself comes only
// from CashDays.
constexpr FieldRow kDiscountScheduleFields[] = {
    VolumeLevel(0),
    PerUnitDiscount(0, Msg::PerUnitDiscount1Empty, Msg::PerUnitDiscount1Problem),
    VolumeLevel(1),
    PerUnitDiscount(1, Msg::PerUnitDiscount2Empty, Msg::PerUnitDiscount2Problem),
    VolumeLevel(2),
    PerUnitDiscount(2, Msg::PerUnitDiscount3Empty, Msg::PerUnitDiscount3Problem),
    CashDays(1), kCashPercent, kCashPerUnit,
    CashDays(2), kCashPercent, kCashPerUnit,
    CashDays(3), kCashPercent, kCashPerUnit,
};

// A tax line's reference row gives, in `limit`, the type a new Tax record gets.
constexpr FieldRow kTaxFields[] = {
    {.kind = FieldKind::TaxReference, .limit = schema::kTaxPercent, .opens = true},
    {.kind = FieldKind::RequiredText,
     .target = In(WorkingRecord::Tax, offsetof(TaxRecord, label), sizeof TaxRecord::label),
     .limit = kLabelMax,
     .empty = Msg::TaxLabelEmpty,
     .problem = Msg::TaxLabelProblem},
    {.kind = FieldKind::SmallWhole,
     .target = In(WorkingRecord::Tax, offsetof(TaxRecord, type), 1),
     .minimum = 0,
     .maximum = 2,
     .empty = Msg::TaxTypeEmpty,
     .problem = Msg::TaxTypeProblem,
     .whenEmpty = Fallback::Keep,
     .whenRefused = Fallback::Keep},
    {.kind = FieldKind::TaxRateByType,
     .target = In(WorkingRecord::Tax, offsetof(TaxRecord, rate), 8),
     .empty = Msg::TaxRateEmpty,
     .problem = Msg::TaxRateProblem,
     .then = Then::StoreWhenOk,
     .thenFailure = Msg::UpdateRecordFailed,
     .whenEmpty = Fallback::Keep,
     .whenRefused = Fallback::Keep},
};

// Tax-on-tax line. The reference row opens the record with the tax-on-tax type. The label and rate
// go into TaxOnTaxValues rather than the Tax record. The flags row covers 19 fields, each 0 or 1,
// and stores only after the 19th converts.
constexpr FieldRow kTaxOnTaxFields[] = {
    {.kind = FieldKind::TaxReference, .limit = schema::kTaxOnTax, .opens = true},
    {.kind = FieldKind::RequiredText,
     .target = In(WorkingRecord::TaxOnTaxValues, offsetof(TaxOnTaxValues, label), sizeof TaxOnTaxValues::label),
     .limit = kLabelMax,
     .empty = Msg::TaxLabelEmpty,
     .problem = Msg::TaxLabelProblem},
    {.kind = FieldKind::Amount,
     .target = In(WorkingRecord::TaxOnTaxValues, offsetof(TaxOnTaxValues, rate), 8),
     .minimum = -kPercent,
     .maximum = kPercent,
     .empty = Msg::TaxRateEmpty,
     .problem = Msg::TaxRateProblem,
     .whenEmpty = Fallback::Keep,
     .whenRefused = Fallback::Keep},
    {.kind = FieldKind::TaxOnTaxFlags,
     .count = 19,
     .minimum = 0,
     .maximum = 1,
     .empty = Msg::TaxFlagsEmpty,
     .problem = Msg::TaxFlagProblem,
     .then = Then::StoreWhenOk,
     .thenFailure = Msg::UpdateRecordFailed,
     .whenEmpty = Fallback::Keep,
     .whenRefused = Fallback::Keep},
};

// An empty charge or price leaves the stored one; a refused charge becomes 0 and
// a refused price the lowest price.
constexpr FieldRow kMiscTransactionFields[] = {
    {.kind = FieldKind::MiscCode, .opens = true},
    {.kind = FieldKind::Amount,
     .target = In(WorkingRecord::MiscTransaction, offsetof(MiscTranRecord, charge), 8),
     .minimum = -kCharge,
     .maximum = kCharge,
     .empty = Msg::MiscFlatEmpty,
     .problem = Msg::MiscFlatProblem,
     .whenEmpty = Fallback::Keep,
     .whenRefused = Fallback::Zero},
    {.kind = FieldKind::Amount,
     .target = In(WorkingRecord::MiscTransaction, offsetof(MiscTranRecord, unitPrice), 8),
     .minimum = -kPrice,
     .maximum = kPrice,
     .empty = Msg::MiscUnitPriceEmpty,
     .problem = Msg::MiscUnitPriceProblem,
     .whenEmpty = Fallback::Keep,
     .whenRefused = Fallback::Minimum},
    {.kind = FieldKind::TaxValues,
     .count = 9,
     .limit = 1,
     .then = Then::StoreAlways,
     .thenFailure = Msg::MiscUpdateFailed},
};

// Fields past the last row of a base price line are reported only while its record is open. Any
// failure closes the product record.
constexpr SetupLayout kBasePrice{"base price", kBasePriceFields, WorkingRecord::Product, Msg::BasePriceTooMany,
                                 false, true};
// The line's record is None, so only rows that name a target close a real record on failure. Extra
// fields are reported even after a failure.
constexpr SetupLayout kDiscountSchedule{"discount schedule", kDiscountScheduleFields, WorkingRecord::None,
                                        Msg::DiscountScheduleTooMany, true, true};
// Tax and tax-on-tax lines share the Tax record and the "too many" message, and differ only in
// their rows.
constexpr SetupLayout kTax{"tax", kTaxFields, WorkingRecord::Tax, Msg::TaxTooMany, false, true};
constexpr SetupLayout kTaxOnTax{"tax-on-tax", kTaxOnTaxFields, WorkingRecord::Tax, Msg::TaxTooMany, false, true};
// A failed field leaves the rest of the line to be read.
constexpr SetupLayout kMiscTransaction{"miscellaneous transaction", kMiscTransactionFields,
                                       WorkingRecord::MiscTransaction, Msg::MiscTooMany, false, false};

// A row that targets a record closes that record on failure. Rows without a target fall back to
// the line's record. For example, a failed cash percent closes CashDiscount, although the discount
// schedule's own record is None.
WorkingRecord RecordOf(const FieldRow& row, const SetupLayout& layout) {
  return row.target.record != WorkingRecord::None ? row.target.record : layout.record;
}

}  // namespace

uint8_t HandleSetupField(const SetupLayout& layout, uint32_t number, std::string_view text, SetupRecords& records,
                         RunContext& run) {
  uint32_t index = 0;
  // Maps the field number to its row. For a row covering several fields, `index` receives the
  // field's place within the row, for example 0 to 8 for the nine tax values.
  const FieldRow* row = FindFieldRow(layout.fields, kAlways, number, index);
  if (row == nullptr) {
    // When no line record is open, a failure has already been logged and has closed the line.
    // Layouts without tooManyWhileClosed then accept extra fields silently instead of reporting
    // them a second time.
    if (!layout.tooManyWhileClosed && !records.LineOpen()) return kFieldOk;
    run.Log(layout.tooMany);
    // There is no row here, so the layout's own record is the one closed.
    if (layout.failureEndsRecord) records.Close(layout.record);
    return kTooManyFields;
  }
  // While the row's record is closed, its fields return OK without conversion, so one failure is
  // reported once rather than once per remaining field.
  if (!records.Runs(*row)) return kFieldOk;
  // The record is opened before conversion, so that Bytes and Convert work on the freshly opened
  // record.
  if (row->opens) records.Open(*row);
  // Value kinds are written straight into the target's bytes. Every other kind goes to the
  // family's Convert with the index, so multi-field rows know their position.
  uint8_t rc = IsValueKind(row->kind) ? ConvertValueField(*row, index, text, records.Bytes(row->target), run)
                                      : records.Convert(*row, index, text);
  // Storing happens only at the last field of a row. For a nine-field tax-value row that is index
  // 8, after all nine values were converted.
  if (index + 1 == row->count) {
    // With StoreWhenOk, a failed conversion skips the store and the conversion's own code is
    // returned.
    if (row->then == Then::StoreWhenOk && rc == kFieldOk) {
      rc = records.Store(*row);
    } else if (row->then == Then::StoreAlways) {
      // With StoreAlways, the record is written even after a failed last field. The conversion's
      // failure code takes precedence over the store result, which is returned only when the
      // conversion succeeded.
      const uint8_t storeRc = records.Store(*row);
      if (rc == kFieldOk) rc = storeRc;
    }
  }
  // A failed conversion or store closes the record, and Runs then skips the following rows until a
  // row marked `opens` reopens it.
  if (rc != kFieldOk && layout.failureEndsRecord) records.Close(RecordOf(*row, layout));
  return rc;
}

// The layouts are namespace-scope constexpr tables, so the returned references stay valid for the
// whole program.
const SetupLayout& BasePriceLayout() { return kBasePrice; }
const SetupLayout& DiscountScheduleLayout() { return kDiscountSchedule; }
const SetupLayout& TaxLayout() { return kTax; }
const SetupLayout& TaxOnTaxLayout() { return kTaxOnTax; }
const SetupLayout& MiscTransactionLayout() { return kMiscTransaction; }

}  // namespace trk::tqload
