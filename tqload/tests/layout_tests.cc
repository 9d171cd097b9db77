// The line layout tables against the record layouts, and the documented field
// numbers of the gate combinations the document states in prose
// (docs/file-formats.md, "Dispatch text file"; its tables are read by
// layout_doc_tests.cc).
#include <gtest/gtest.h>

#include <cstddef>

#include "schema/records.h"
#include "tqload/dispatch_layouts.h"
#include "tqload/setup_layouts.h"

namespace trk::tqload {
namespace {

// The size of the structure behind each working record; None gives 0, and rows aimed at None are
// stopped by the ASSERT before the size is used.
size_t RecordSize(WorkingRecord record) {
  switch (record) {
    case WorkingRecord::Dispatch: return sizeof(schema::DispatchRecord);
    case WorkingRecord::Tank: return sizeof(schema::TankRecord);
    case WorkingRecord::Customer: return sizeof(schema::CustomerRecord);
    case WorkingRecord::Product: return sizeof(schema::ProductRecord);
    case WorkingRecord::VolumeDiscount: return sizeof(schema::VolumeDiscountRecord);
    case WorkingRecord::CashDiscount: return sizeof(schema::CashDiscountRecord);
    case WorkingRecord::Tax: return sizeof(schema::TaxRecord);
    case WorkingRecord::TaxOnTaxValues: return sizeof(TaxOnTaxValues);
    case WorkingRecord::MiscTransaction: return sizeof(schema::MiscTranRecord);
    case WorkingRecord::None: break;
  }
  return 0;
}

// Checks per kind that a row writes only inside its record: a text's offset plus size, or count
// consecutive doubles or small integers from the offset. Msg::Count stands for "no message" and is
// refused wherever a message is needed.
void ExpectRowFitsItsRecord(std::string_view layout, const FieldRow& row) {
  SCOPED_TRACE(std::string(layout));
  EXPECT_GE(row.count, 1);
  switch (row.kind) {
    case FieldKind::Text:
    case FieldKind::RequiredText:
      ASSERT_NE(row.target.record, WorkingRecord::None);
      EXPECT_LE(row.target.offset + row.target.size, RecordSize(row.target.record));
      // A limit of 8 needs a size of at least 9.
      EXPECT_LT(row.limit, row.target.size) << "room for the terminating NUL";
      EXPECT_NE(row.problem, Msg::Count);
      break;
    case FieldKind::Amount:
    case FieldKind::OptionalAmount:
    case FieldKind::AmountWithZeroNinthTax:
      ASSERT_NE(row.target.record, WorkingRecord::None);
      // For example, offset 60 with count 2 needs a record of at least 76 bytes.
      EXPECT_LE(row.target.offset + row.count * sizeof(double), RecordSize(row.target.record));
      EXPECT_LT(row.minimum, row.maximum);
      EXPECT_NE(row.empty, Msg::Count);
      EXPECT_NE(row.problem, Msg::Count);
      break;
    case FieldKind::SmallWhole:
    case FieldKind::Days:
      ASSERT_NE(row.target.record, WorkingRecord::None);
      EXPECT_EQ(row.target.size, row.kind == FieldKind::Days ? 2u : 1u);
      EXPECT_LE(row.target.offset + row.count * row.target.size, RecordSize(row.target.record));
      EXPECT_NE(row.empty, Msg::Count);
      EXPECT_NE(row.problem, Msg::Count);
      break;
    case FieldKind::TaxValues:
    case FieldKind::TaxValuesAfterZeroFirst:
      EXPECT_GE(row.limit, 1);
      // limit is the first tax position and the row covers count positions from it: limit 3 with
      // count 7 reaches position 9, the last allowed.
      EXPECT_LE(row.limit + row.count - 1, 9) << "nine tax positions";
      break;
    default:
      break;
  }
  // Every follow-up action other than Nothing and FinishCustomer must name the message it gives
  // when it fails.
  if (row.then != Then::Nothing && row.then != Then::FinishCustomer) {
    EXPECT_NE(row.thenFailure, Msg::Count);
  }
}

TEST(DispatchLayoutTest, EveryTargetLiesInsideItsRecordWithRoomForItsText) {
  for (const DispatchLayout* layout : {&StandardLayout(), &RidgewayLayout(), &CorlanLayout(), &HaldenPryceLayout()}) {
    for (const FieldRow& row : layout->fields) ExpectRowFitsItsRecord(layout->name, row);
    // endOfRecord sits outside the fields list, so it is checked on its own.
    ExpectRowFitsItsRecord(layout->name, layout->endOfRecord);
  }
  for (const SetupLayout* layout : {&BasePriceLayout(), &DiscountScheduleLayout(), &TaxLayout(), &TaxOnTaxLayout(),
                                    &MiscTransactionLayout()}) {
    for (const FieldRow& row : layout->fields) ExpectRowFitsItsRecord(layout->name, row);
  }
}

// The gates of a plain run: standard taxes, no feature price, not Torvane,
// miscellaneous charges, a record format 2 line, no balance, no compliance charge.
constexpr uint16_t kPlain = kStandardTaxes | kNoFeaturePrice | kNotTorvane | kMiscellaneousCharge;

// One field number under given gates, with the kind and target its row must have.
struct DocumentedField {
  const DispatchLayout& (*layout)();
  uint16_t gates;
  uint32_t number;
  FieldKind kind;
  WorkingRecord record;  // None: no target to compare
  uint16_t offset;       // the byte offset the record layout documents
};

// The field numbers under other gates than the ones layout_doc_tests.cc reads the
// document's tables with (which the document gives in prose), and the kinds of
// fields without a target.
TEST(DispatchLayoutTest, FieldNumbersAndTargetsAreTheDocumentedOnes) {
  const DocumentedField cases[] = {
      {StandardLayout, kPlain, 4, FieldKind::AccessNumber, WorkingRecord::None, 0},
      {StandardLayout, kPlain, 9, FieldKind::TaxValues, WorkingRecord::None, 0},
      {StandardLayout, kPlain, 17, FieldKind::TaxValues, WorkingRecord::None, 0},
      {StandardLayout, kPlain, 20, FieldKind::Amount, WorkingRecord::Tank, 60},
      {StandardLayout, kPlain | kExpandedMiscellaneous, 20, FieldKind::Text, WorkingRecord::Tank, 68},
      {StandardLayout, kPlain, 21, FieldKind::Text, WorkingRecord::Tank, 86},
      {StandardLayout, kPlain | kBeginningBalance, 21, FieldKind::BeginningBalance, WorkingRecord::None, 0},
      {StandardLayout, kPlain | kBeginningBalance | kComplianceCharge, 22, FieldKind::Text, WorkingRecord::Tank, 68},
      {StandardLayout, kPlain | kBeginningBalance | kComplianceCharge, 25, FieldKind::Name, WorkingRecord::None, 0},
      {StandardLayout, kImportTaxes | kNoFeaturePrice | kNotTorvane | kMiscellaneousCharge, 9, FieldKind::RequiredText,
       WorkingRecord::Dispatch, 81},
      {StandardLayout, kImportTaxes | kNoFeaturePrice | kNotTorvane | kMiscellaneousCharge, 12, FieldKind::Amount,
       WorkingRecord::Tank, 60},
      {StandardLayout, kStandardTaxes | kNetPriceFeature | kNotTorvane | kMiscellaneousCharge, 17,
       FieldKind::AmountWithZeroNinthTax, WorkingRecord::Dispatch, 90},
      {StandardLayout, kStandardTaxes | kNoFeaturePrice | kTorvaneFeature | kMiscellaneousCharge, 26,
       FieldKind::SearchName, WorkingRecord::None, 0},
      {StandardLayout, kPlain, 28, FieldKind::DirectionsMore, WorkingRecord::None, 0},
      {StandardLayout, kPlain | kFormat1Line, 29, FieldKind::DirectionsMore, WorkingRecord::None, 0},
      {RidgewayLayout, kPlain, 11, FieldKind::TaxValuesAfterZeroFirst, WorkingRecord::None, 0},
      {RidgewayLayout, kPlain, 36, FieldKind::PermitsAndLocation, WorkingRecord::None, 0},
      {HaldenPryceLayout, kPlain, 31, FieldKind::DirectionsMore, WorkingRecord::None, 0},
  };
  for (const DocumentedField& c : cases) {
    const DispatchLayout& layout = c.layout();
    SCOPED_TRACE(std::string(layout.name) + " field " + std::to_string(c.number));
    uint32_t index = 0;
    // FindDispatchRow sets index to the field's position within a row that spans several fields.
    const FieldRow* row = FindDispatchRow(layout, c.gates, c.number, index);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->kind, c.kind);
    // A non-Amount row's offset is compared directly; an Amount row covers consecutive fields, so
    // index doubles are added: with the plain gates, field 20 must land on Tank byte 60.
    if (c.record != WorkingRecord::None && c.kind != FieldKind::Amount) {
      EXPECT_EQ(row->target.record, c.record);
      EXPECT_EQ(row->target.offset, c.offset);
    } else if (c.record != WorkingRecord::None) {
      EXPECT_EQ(row->target.record, c.record);
      EXPECT_EQ(row->target.offset + index * sizeof(double), c.offset) << "one double per field";
    }
  }
}

// Each case gives the first field number that has no row; the one before it must still have one.
TEST(DispatchLayoutTest, FieldsPastTheLastRowAreTooMany) {
  const struct {
    const DispatchLayout& (*layout)();
    uint16_t gates;
    uint32_t firstTooMany;
  } cases[] = {
      {StandardLayout, kPlain, 29},
      {StandardLayout, kPlain | kFormat1Line, 31},
      {StandardLayout, kPlain | kBeginningBalance | kComplianceCharge, 31},
      {StandardLayout, kImportTaxes | kNoFeaturePrice | kNotTorvane | kMiscellaneousCharge, 21},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.layout().name) + " " + std::to_string(c.firstTooMany));
    uint32_t index = 0;
    EXPECT_NE(FindDispatchRow(c.layout(), c.gates, c.firstTooMany - 1, index), nullptr);
    EXPECT_EQ(FindDispatchRow(c.layout(), c.gates, c.firstTooMany, index), nullptr);
  }
}

}  // namespace
}  // namespace trk::tqload
