// The record tables against the record layouts, and the one field reader and
// writer: what a typed text stores, what it refuses, and what it never cuts.
#include <gtest/gtest.h>

#include <cstddef>
#include <set>
#include <vector>

#include "schema/field_codec.h"
#include "schema/record_fields.h"
#include "schema/records.h"

namespace trk::schema {
namespace {

// Every edited file has a layout, its row names are unique, and each row ends inside the record.
// Inert rows take the bounds check too, but they skip the text-limit check.
TEST(RecordTables, EveryRowLiesInsideItsRecordAndIsNamedOnce) {
  ASSERT_EQ(EditedFiles().size(), 14u);
  for (const FileIndex file : EditedFiles()) {
    const RecordLayout* layout = LayoutOf(file);
    ASSERT_NE(layout, nullptr);
    const uint16_t recordSize = EntryOf(file).recordSize;
    std::set<std::string> names;
    for (const FieldDefinition& field : layout->fields) {
      SCOPED_TRACE(std::string(FileNameOf(file)) + " " + field.name);
      EXPECT_TRUE(names.insert(field.name).second);
      EXPECT_LE(field.offset + field.size, recordSize);
      if (field.kind == FieldKind::kInert) continue;
      if (field.kind == FieldKind::kText || field.kind == FieldKind::kMultiLineText ||
          field.kind == FieldKind::kPassword) {
        // A text of `limit` characters plus its terminating NUL must fit in `size` bytes.
        EXPECT_LT(field.limit, field.size) << "room for the NUL";
      }
    }
  }
  // The office configuration file is not one of the edited files.
  EXPECT_EQ(LayoutOf(FileIndex::CfgOfc), nullptr);
}

// The tables say the same as the structs that the converters write.
TEST(RecordTables, OffsetsAgreeWithTheRecordStructs) {
  struct Case {
    FileIndex file;
    const char* name;
    size_t offset;
  };
  const Case cases[] = {
      {FileIndex::Customer, "searchName", offsetof(CustomerRecord, searchName)},
      {FileIndex::Customer, "county", offsetof(CustomerRecord, purchaseOrderOrCounty)},
      {FileIndex::CustAcct, "paymentType", offsetof(CustAcctRecord, paymentType)},
      {FileIndex::Dispatch, "tankNumber", offsetof(DispatchRecord, tankNumber)},
      {FileIndex::Dispatch, "presetAmount", offsetof(DispatchRecord, preset)},
      {FileIndex::Dispatch, "permit2", offsetof(DispatchRecord, feature.ridgeway.permit2)},
      {FileIndex::Dispatch, "tankSize", offsetof(DispatchRecord, feature.haldenPryce.tankSize)},
      {FileIndex::Tank, "tankSize", offsetof(TankRecord, tankSize)},
      {FileIndex::Tank, "dispatchMessage", offsetof(TankRecord, tail.corlan.dispatchMessage)},
      {FileIndex::Driver, "language", offsetof(DriverRecord, language)},
      {FileIndex::Product, "tankFullPrompt", offsetof(ProductRecord, tankFullPrompt)},
      {FileIndex::Tax, "label", offsetof(TaxRecord, label)},
      {FileIndex::TaxCode, "reference20", offsetof(TaxCodeRecord, reference) + 19 * 9},
      {FileIndex::Volume, "perUnit3", offsetof(VolumeDiscountRecord, category) + 2 * sizeof(VolumeCategory) + 4},
      {FileIndex::Cash, "perUnit3", offsetof(CashDiscountRecord, interval) + 2 * sizeof(CashInterval) + 10},
      {FileIndex::FuelType, "inventory", offsetof(FuelTypeRecord, inventory)},
      {FileIndex::SysDefs, "header9Line7", offsetof(SystemDefinitionsRecord, header) + (8 * 7 + 6) * 36},
      {FileIndex::SysDefs, "message3Line3", offsetof(SystemDefinitionsRecord, message) + 8 * 36},
      {FileIndex::Config, "weightCalculations", offsetof(ConfigRecord, weightCalculations)},
  };
  for (const Case& c : cases) {
    const FieldDefinition* field = FindField(*LayoutOf(c.file), c.name);
    ASSERT_NE(field, nullptr) << c.name;
    EXPECT_EQ(field->offset, c.offset) << FileNameOf(c.file) << " " << c.name;
  }
}

TEST(RecordTables, OneFeatureSetDecidesWhereAFieldIsInUse) {
  const RecordLayout& tank = *LayoutOf(FileIndex::Tank);
  const FieldDefinition& label = *FindField(tank, "chargeLabel");
  for (int feature = 0; feature < 8; ++feature) {
    // chargeLabel is in use under every feature except 2 and 3.
    EXPECT_EQ(InUse(label, static_cast<uint8_t>(feature), false), feature != 2 && feature != 3) << feature;
  }
  EXPECT_TRUE(InUse(*FindField(tank, "remarks1"), 2, false));
  EXPECT_FALSE(InUse(*FindField(tank, "directions"), 2, false));
  const RecordLayout& product = *LayoutOf(FileIndex::Product);
  EXPECT_TRUE(InUse(*FindField(product, "fuelType"), 0, false));
  // fuelType is in use only when the map flag is off, and calibrationNode takes its place when the
  // flag is on.
  EXPECT_FALSE(InUse(*FindField(product, "fuelType"), 0, true));
  EXPECT_TRUE(InUse(*FindField(product, "calibrationNode"), 0, true));
  // A stored feature beyond the known eight keeps only the fields of every feature.
  EXPECT_FALSE(InUse(*FindField(tank, "kilometers"), 200, false));
  EXPECT_TRUE(InUse(*FindField(tank, "taxCode"), 200, false));
}

// Each case writes one text into a zeroed record after the `before` bytes are set, then reads the
// result back at `at`.
struct WriteCase {
  FileIndex file;
  const char* field;
  const char* text;
  std::vector<std::pair<uint16_t, uint8_t>> before;  // bytes set before the write
  uint16_t at;                                        // where the result is read
  uint32_t stored;                                    // the u32 (or byte) found there
  const char* message;                                // empty: accepted
};

TEST(FieldCodec, WritesTypedTextsAndRefusesWhatWouldBeCut) {
  // In the volume cases the resolution byte (35 or 45) sets the decimal places. Code 0 is
  // hundredths (0.29 becomes 29), code 1 is tenths (250.5 becomes 2505, and 250.55 is refused),
  // and code 2 allows whole units only. The tenths maximum of 429496729.5 is 4294967295 divided by
  // 10.
  const WriteCase cases[] = {
      // Volumes are stored as IsVolume stores the same text: 0.29 in hundredths is 29, not 28.
      {FileIndex::FuelType, "grossQuantity", "0.29", {{35, 0}}, 27, 29, ""},
      {FileIndex::FuelType, "grossQuantity", "1.13", {{35, 0}}, 27, 113, ""},
      {FileIndex::Volume, "quantity1", "250.5", {{45, 1}}, 9, 2505, ""},
      {FileIndex::Volume, "quantity1", "250.55", {{45, 1}}, 9, 0,
       "Please enter a volume from 0 to 429496729.5 with no more than 1 decimal places."},
      {FileIndex::Volume, "quantity1", "-1", {{45, 2}}, 9, 0,
       "Please enter a volume from 0 to 4294967295 with no more than 0 decimal places."},
      {FileIndex::Dispatch, "sequence", "65535", {}, 9, 65535, ""},
      {FileIndex::Dispatch, "sequence", "65536", {}, 9, 0, "Please enter an integer between 0 and 65535."},
      {FileIndex::Cash, "days1", "10001", {}, 9, 0, "Please enter an integer between 0 and 10000."},
      {FileIndex::Cash, "days1", "1.5", {}, 9, 0, "Please enter an integer."},
      {FileIndex::FuelType, "code", "256", {}, 0, 0, "Please enter an integer between 0 and 255."},
      {FileIndex::Driver, "driverNumber", "12345678901", {}, 0, 0, "Please enter no more than 10 characters."},
      {FileIndex::Driver, "driverNumber", "AB", {{2, 'X'}, {5, 'Y'}}, 0, 0x4241, ""},
      // Bits beyond the nineteen boxes stay as read.
      {FileIndex::Tax, "taxOnTaxMask", "1010000000000000000", {{12, 0x08}}, 10, 0x80005, ""},
      {FileIndex::Product, "calibrationNode", "1", {{64, 2}}, 64, 6, ""},
      {FileIndex::Product, "calibrationNumber", "3", {{64, 4}}, 64, 7, ""},
      {FileIndex::Tank, "kilometers", "1000001", {}, 48, 0, "Please enter a number between 0 and 1000000."},
      {FileIndex::Tank, "miscellaneousCharge", "1e5", {}, 60, 0, "Please enter a number."},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.text);
    std::vector<uint8_t> record(EntryOf(c.file).recordSize, 0);
    for (const auto& [offset, value] : c.before) record[offset] = value;
    const std::vector<uint8_t> original = record;
    const FieldDefinition& field = *FindField(*LayoutOf(c.file), c.field);
    // An empty message means the text was accepted; otherwise the message must match exactly.
    EXPECT_EQ(WriteFieldValue(field, c.text, record), c.message);
    if (*c.message != '\0') {
      // A refused text must leave every byte of the record as it was before the write.
      EXPECT_EQ(record, original) << "a refused text writes nothing";
      continue;
    }
    // Single-byte fields are read as one byte and all others as a u32. Two-byte fields still
    // compare correctly because the bytes after them start at zero.
    const uint16_t width = field.size == 1 ? 1 : 4;
    EXPECT_EQ(LoadUnsigned(record, c.at, width), c.stored);
    if (field.kind == FieldKind::kText) {
      // The text cases store two characters, so from the third byte to the end of the field every
      // byte must be zero. For the driver number, this also checks that the old 'X' and 'Y' are
      // cleared: "AB" reads back as 0x4241.
      for (uint16_t i = c.at + 2; i < field.offset + field.size; ++i) EXPECT_EQ(record[i], 0) << "NUL-padded at " << i;
    }
  }
}

// The preset amount is read according to the preset kind at byte 37 and the resolution code at
// byte 42. With tenths, 12345 shows as "1234.5"; with price, the same bytes hold a double.
TEST(FieldCodec, ReadsWhatItWrites) {
  const RecordLayout& dispatch = *LayoutOf(FileIndex::Dispatch);
  std::vector<uint8_t> record(EntryOf(FileIndex::Dispatch).recordSize, 0);
  record[37] = kPresetNet;
  record[42] = kTenths;
  StoreUnsigned(record, 38, 4, 12345);
  EXPECT_EQ(FieldValueText(*FindField(dispatch, "presetAmount"), record), "1234.5");
  record[42] = 9;  // a code without a scale shows whole units, never a fourth factor
  EXPECT_EQ(FieldValueText(*FindField(dispatch, "presetAmount"), record), "12345");
  record[37] = kPresetPrice;
  StoreDouble(record, 38, 3.895);
  EXPECT_EQ(FieldValueText(*FindField(dispatch, "presetAmount"), record), "3.895");
  record[37] = kNoPreset;
  // With no preset the amount shows as "0", whatever the bytes at 38 hold.
  EXPECT_EQ(FieldValueText(*FindField(dispatch, "presetAmount"), record), "0");
  StoreDouble(record, 73, 0.00001);
  // Small values are shown in plain decimals, because the writer refuses exponent forms such as
  // "1e5".
  EXPECT_EQ(FieldValueText(*FindField(dispatch, "unitPrice"), record), "0.00001") << "no exponent the parser refuses";

  const RecordLayout& tax = *LayoutOf(FileIndex::Tax);
  std::vector<uint8_t> taxRecord(EntryOf(FileIndex::Tax).recordSize, 0);
  StoreUnsigned(taxRecord, 10, 4, 0x5);
  // The first character of the mask text is bit 0, so 0x5 (bits 0 and 2) reads as "101" followed
  // by sixteen zeros.
  EXPECT_EQ(FieldValueText(*FindField(tax, "taxOnTaxMask"), taxRecord), "1010000000000000000");
  taxRecord[9] = 77;  // a type outside the list reads and writes back unchanged
  const FieldDefinition& type = *FindField(tax, "type");
  // Writing back the text that was read must keep a code that lies outside the choice list.
  EXPECT_EQ(WriteFieldValue(type, FieldValueText(type, taxRecord), taxRecord), "");
  EXPECT_EQ(taxRecord[9], 77);
}

}  // namespace
}  // namespace trk::schema
