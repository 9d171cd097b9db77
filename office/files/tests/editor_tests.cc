// Editor values in, record bytes out: the preset, volume, mask, calibration
// and tank rules, the checks and their order, and which rows a feature writes.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "office/files/record_editor.h"
#include "schema/field_codec.h"
#include "schema/records.h"

namespace trk::office::files {
namespace {

using schema::FileIndex;
using Bytes = std::vector<uint8_t>;

// Copies the record's whole object representation, padding included, so a test can hand the editor
// the bytes a file read would have given it.
template <typename Record>
Bytes BytesOf(const Record& record) {
  Bytes bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// Expects the built bytes to be exactly one record; on a size mismatch it records a failure and
// returns a value-initialized record, so later checks compare against zeros and never copy past
// the buffer.
template <typename Record>
Record RecordOf(const Bytes& bytes) {
  Record record{};
  EXPECT_EQ(bytes.size(), sizeof record);
  if (bytes.size() == sizeof record) std::memcpy(&record, bytes.data(), sizeof record);
  return record;
}

// Takes the value by copy, so EXPECT_EQ compares a temporary instead of binding a reference to a
// record member.
template <typename T>
T Copy(T value) {
  return value;
}

using Change = std::function<void(EditorValues&)>;

// Runs one editor session in the screen's order: build the editor from the file's view, the
// feature context and the bytes as read (empty means a new record), take its initial values, apply
// the test's change, then build. The result holds either record bytes or a message.
BuildResult Save(FileIndex file, const Change& change, Bytes asRead = {}, FeatureContext context = {}) {
  RecordEditor editor(*ViewOf(file), context, std::move(asRead));
  EditorValues values = editor.Initial();
  change(values);
  return editor.Build(values);
}

// Fills both key fields so the blank-field checks pass and only the preset can decide the outcome;
// on a refusal it reports the message and returns a zeroed record.
schema::DispatchRecord SavedDispatch(const char* kind, const char* amount, Bytes asRead = {}) {
  const BuildResult built = Save(FileIndex::Dispatch, [&](EditorValues& v) {
    v.Set("accessNumber", "104021");
    v.Set("tankNumber", "2");
    v.Set("presetKind", kind);
    v.Set("presetAmount", amount);
  }, std::move(asRead));
  EXPECT_TRUE(built.Ok()) << built.message;
  return built.Ok() ? RecordOf<schema::DispatchRecord>(built.record) : schema::DispatchRecord{};
}

// Kind 1 stores "1234.5" as the integer volume 12345 in tenths. Kind 0 ignores its amount, storing
// volume 0, yet still writes the tenths resolution. Kind 3 keeps the amount as a double and
// records the price kind.
TEST(DispatchPreset, NewRecordsStoreTheirKindsPreset) {
  schema::DispatchRecord net = SavedDispatch("1", "1234.5");
  EXPECT_EQ(Copy(net.preset.quantity.volume), 12345u);
  EXPECT_EQ(net.preset.quantity.resolution, schema::kTenths);
  schema::DispatchRecord none = SavedDispatch("0", "55");
  EXPECT_EQ(Copy(none.preset.quantity.volume), 0u);
  EXPECT_EQ(none.preset.quantity.resolution, schema::kTenths);
  schema::DispatchRecord price = SavedDispatch("3", "3.895");
  EXPECT_EQ(Copy(price.preset.amount), 3.895);
  EXPECT_EQ(price.presetKind, schema::kPresetPrice);
}

TEST(DispatchPreset, EditsKeepTheResolutionOfAVolumeAndNeverAPricesByte) {
  schema::DispatchRecord asRead{};
  schema::SetText(asRead.accessNumber, "104021");
  schema::SetText(asRead.tankNumber, "2");
  asRead.presetKind = schema::kPresetGross;
  asRead.preset.quantity.resolution = schema::kHundredths;
  // The record read with hundredths keeps them: "12.5" becomes 1250, not 125.
  EXPECT_EQ(Copy(SavedDispatch("1", "12.5", BytesOf(asRead)).preset.quantity.volume), 1250u);
  // A price's double leaves a junk byte at 42: the new volume is stored in tenths.
  asRead.presetKind = schema::kPresetPrice;
  asRead.preset.amount = 2.1990;
  const schema::DispatchRecord fromPrice = SavedDispatch("2", "12.5", BytesOf(asRead));
  // The same "12.5" after a price gives 125: the byte read at the resolution's place is not
  // reused, and the first unused byte is cleared.
  EXPECT_EQ(Copy(fromPrice.preset.quantity.volume), 125u);
  EXPECT_EQ(fromPrice.preset.quantity.resolution, schema::kTenths);
  EXPECT_EQ(fromPrice.preset.quantity.unused[0], 0);
}

// Each refused preset yields its exact message and an empty record, so the caller has nothing to
// write.
TEST(DispatchPreset, APresetThatCannotBeStoredRefusesTheSave) {
  struct Case {
    const char* kind;
    const char* amount;
    const char* message;
  };
  // "12.55" has two decimals where tenths allow one, kind 9 is no known code, and "abc" fails as a
  // number before any range check runs.
  const Case cases[] = {
      {"1", "-1", "The preset volume was out of range."},
      {"2", "10000000", "The preset volume was out of range."},
      {"1", "12.55", "Please enter a volume from 0 to 429496729.5 with no more than 1 decimal places."},
      {"9", "1", "Unrecognized preset type."},
      {"0", "abc", "Please enter a number."},
  };
  for (const Case& c : cases) {
    const BuildResult built = Save(FileIndex::Dispatch, [&](EditorValues& v) {
      v.Set("accessNumber", "A");
      v.Set("tankNumber", "1");
      v.Set("presetKind", c.kind);
      v.Set("presetAmount", c.amount);
    });
    EXPECT_EQ(built.message, c.message) << c.kind << " " << c.amount;
    EXPECT_TRUE(built.record.empty());
  }
}

// The blank-key message wins over the decimals check: FuelType with decimals 3 but no name reports
// the name, and only once the name is set does the decimals rule speak. Volume behaves the same
// way.
TEST(EditorChecks, RequiredFieldsDecimalsAndTheirOrder) {
  struct Case {
    FileIndex file;
    Change change;
    const char* message;
  };
  const Case cases[] = {
      {FileIndex::Cash, [](EditorValues&) {}, "The Cash Discount Code must not be left blank."},
      {FileIndex::CustAcct, [](EditorValues&) {}, "The CustAcct Account must not be left blank."},
      {FileIndex::Customer, [](EditorValues&) {}, "The Customer Account must not be left blank."},
      {FileIndex::Dispatch, [](EditorValues& v) { v.Set("accessNumber", "A"); },
       "The Dispatch Account and Tank # must not be left blank."},
      {FileIndex::Driver, [](EditorValues&) {}, "The Driver # must not be left blank."},
      {FileIndex::FuelType, [](EditorValues& v) { v.Set("decimals", "3"); },
       "The Fuel Type Name must not be left blank."},
      {FileIndex::FuelType, [](EditorValues& v) { v.Set("name", "Diesel"); v.Set("decimals", "3"); },
       "The Fuel Type Decimals field must be set to 0, 1, or 2."},
      {FileIndex::MiscTran, [](EditorValues& v) { v.Set("name", "Hazmat"); },
       "The Miscellaneous Transaction Name and Code must not be left blank."},
      {FileIndex::Product, [](EditorValues&) {}, "The Product Code must not be left blank."},
      {FileIndex::Tank, [](EditorValues& v) { v.Set("tankNumber", "1"); },
       "The Account and Tank Number must not be left blank."},
      {FileIndex::Tax, [](EditorValues&) {}, "The Tax Reference must not be left blank."},
      {FileIndex::TaxCode, [](EditorValues&) {}, "The Tax Code Code must not be left blank."},
      {FileIndex::Volume, [](EditorValues& v) { v.Set("code", "V1"); v.Set("decimals", "3"); },
       "The Volume Decimals field must be set to 0, 1, or 2."},
      {FileIndex::Volume, [](EditorValues&) {}, "The Volume Code must not be left blank."},
      // A value the boxes refuse comes before the blank-field checks.
      {FileIndex::Cash, [](EditorValues& v) { v.Set("days2", "x"); }, "Please enter an integer."},
      {FileIndex::Driver, [](EditorValues& v) { v.Set("driverNumber", "D1"); v.Set("language", "70000"); },
       "Please enter an integer between 0 and 65535."},
  };
  // The file name is streamed, so a failing case says which file's check broke.
  for (const Case& c : cases) EXPECT_EQ(Save(c.file, c.change).message, c.message) << schema::FileNameOf(c.file);

  // Edits are checked alike: a saved Cash record can never lose its key.
  schema::CashDiscountRecord cash{};
  schema::SetText(cash.code, "C1");
  // Clearing the key of a record that was read gives the same message as a new record.
  EXPECT_EQ(Save(FileIndex::Cash, [](EditorValues& v) { v.Set("code", ""); }, BytesOf(cash)).message,
            "The Cash Discount Code must not be left blank.");
}

// A FuelType with decimals 0 and a Volume record with decimals 1 are saved; then an unchanged
// FuelType edit is checked byte for byte.
TEST(EditorRecords, VolumesScaleByTheRecordsDecimals) {
  const BuildResult fuel = Save(FileIndex::FuelType, [](EditorValues& v) {
    v.Set("code", "6");
    v.Set("name", "Diesel");
    v.Set("decimals", "0");
    v.Set("grossQuantity", "0.29");
    v.Set("deliveries", "4294967295");
  });
  ASSERT_TRUE(fuel.Ok()) << fuel.message;
  const auto fuelType = RecordOf<schema::FuelTypeRecord>(fuel.record);
  // The expected 29 rules out a conversion that multiplies 0.29 by 100 in binary floating point,
  // whose result lies just under 29, and then truncates.
  EXPECT_EQ(Copy(fuelType.grossQuantity), 29u) << "what IsVolume stores for 0.29, not 28";
  // The largest 32-bit value is stored without overflow.
  EXPECT_EQ(Copy(fuelType.deliveries), 4294967295u);

  const BuildResult volume = Save(FileIndex::Volume, [](EditorValues& v) {
    v.Set("code", "V1");
    v.Set("decimals", "1");
    v.Set("quantity1", "250.5");
    v.Set("perUnit1", "0.02");
  });
  ASSERT_TRUE(volume.Ok()) << volume.message;
  const auto discount = RecordOf<schema::VolumeDiscountRecord>(volume.record);
  // With decimals 1, "250.5" is stored as 2505 and the decimals land in the record's resolution
  // byte.
  EXPECT_EQ(Copy(discount.category[0].qualifyingQuantity), 2505u);
  EXPECT_EQ(Copy(discount.category[0].perUnitDiscount), 0.02);
  EXPECT_EQ(discount.resolution, 1);

  // An unchanged edit stores exactly what it read, on every Save.
  schema::FuelTypeRecord stored{};
  schema::SetText(stored.name, "Diesel");
  stored.decimals = schema::kHundredths;
  stored.grossQuantity = 113;
  const BuildResult again = Save(FileIndex::FuelType, [](EditorValues&) {}, BytesOf(stored));
  ASSERT_TRUE(again.Ok()) << again.message;
  // The stored grossQuantity 113 under hundredths must come back unchanged, so an unedited field
  // is not rewritten through a text round trip.
  EXPECT_EQ(again.record, BytesOf(stored));
}

// The mask text is read left to right as bit 0 upward: "1010000000000000000" sets bits 0 and 2,
// giving 0x5. Type 0 stores no mask. With type 3, bit 19 from the record as read, which the
// 19-character text does not reach, is kept.
TEST(EditorRecords, TaxMaskFollowsTheType) {
  auto saved = [](const char* type, Bytes asRead = {}) {
    const BuildResult built = Save(FileIndex::Tax, [&](EditorValues& v) {
      v.Set("reference", "LOCAL");
      v.Set("type", type);
      v.Set("taxOnTaxMask", "1010000000000000000");
    }, std::move(asRead));
    EXPECT_TRUE(built.Ok()) << built.message;
    return Copy(RecordOf<schema::TaxRecord>(built.record).taxOnTaxMask);
  };
  EXPECT_EQ(saved("0"), 0u) << "boxes ticked under Percent store no mask";
  EXPECT_EQ(saved("3"), 0x5u);
  schema::TaxRecord asRead{};
  asRead.type = schema::kTaxOnTax;
  asRead.taxOnTaxMask = 1u << 19;
  EXPECT_EQ(saved("3", BytesOf(asRead)), 0x5u | (1u << 19)) << "position 20 survives an edit";

  RecordEditor editor(*ViewOf(FileIndex::Tax), {}, {});
  EditorValues values = editor.Initial();
  const size_t mask = 2;
  // The field is checked by name before its index is trusted, so a layout change fails here with a
  // clear message.
  ASSERT_EQ(editor.Layout().fields[mask].name, "taxOnTaxMask");
  // Enabled depends on the current values: the mask box opens only once the type is 3.
  EXPECT_FALSE(editor.Enabled(mask, values));
  values.Set("type", "3");
  EXPECT_TRUE(editor.Enabled(mask, values));
}

// The context's first member is the feature number. Under feature 2 the account is copied into
// accessNumberAgain, the remarks and dispatch message go into the corlan tail, and the charge
// label is not stored.
TEST(EditorRecords, TankCopiesTheAccountAndKeepsItsSize) {
  const BuildResult fresh = Save(FileIndex::Tank, [](EditorValues& v) {
    v.Set("accessNumber", "123");
    v.Set("tankNumber", "1");
    v.Set("remarks1", "Ring bell");
    v.Set("dispatchMessage", "Call first");
    v.Set("chargeLabel", "dropped under 2");
  }, {}, {2, false});
  ASSERT_TRUE(fresh.Ok()) << fresh.message;
  const auto tank = RecordOf<schema::TankRecord>(fresh.record);
  EXPECT_EQ(schema::TextOf(tank.accessNumberAgain), "123");
  EXPECT_EQ(schema::TextOf(tank.tail.corlan.remarks1), "Ring bell");
  EXPECT_EQ(schema::TextOf(tank.tail.corlan.dispatchMessage), "Call first");
  EXPECT_EQ(schema::TextOf(tank.chargeLabelOrReference), "");

  schema::TankRecord stored = tank;
  stored.tankSize = 5000;
  // Re-edited under feature 7 with a stored size of 5000: the size is kept, the full 12-character
  // account is copied with a NUL at index 12, and the charge label is now written.
  const BuildResult edited = Save(FileIndex::Tank, [](EditorValues& v) {
    v.Set("accessNumber", "123456789012");
    v.Set("chargeLabel", "Hazmat fee");
  }, BytesOf(stored), {7, false});
  ASSERT_TRUE(edited.Ok()) << edited.message;
  const auto after = RecordOf<schema::TankRecord>(edited.record);
  EXPECT_EQ(Copy(after.tankSize), 5000u) << "an edit never zeroes the size";
  EXPECT_EQ(schema::TextOf(after.accessNumberAgain), "123456789012");
  EXPECT_EQ(after.accessNumberAgain[12], 0);
  EXPECT_EQ(schema::TextOf(after.chargeLabelOrReference), "Hazmat fee") << "the label's box is stored wherever it is on";
  EXPECT_EQ(schema::TextOf(after.tail.corlan.remarks1), "Ring bell") << "feature 2's bytes stay under feature 7";
}

// With the map flag set, the calibration node value 1 and number value 2 are stored together in
// fuelType as 6, while tankFullPrompt stays as read.
TEST(EditorRecords, RowsOfOtherFeaturesAndTheMapFlagStayAsRead) {
  schema::ProductRecord product{};
  schema::SetText(product.code, "DSL");
  product.fuelType = 200;
  product.tankFullPrompt = 1;
  const BuildResult mapped = Save(FileIndex::Product, [](EditorValues& v) {
    v.Set("calibrationNode", "1");
    v.Set("calibrationNumber", "2");
  }, BytesOf(product), {0, true});
  ASSERT_TRUE(mapped.Ok()) << mapped.message;
  const auto after = RecordOf<schema::ProductRecord>(mapped.record);
  EXPECT_EQ(after.fuelType, 6) << "node 2, calibration 3";
  EXPECT_EQ(after.tankFullPrompt, 1);

  schema::CustomerRecord customer{};
  schema::SetText(customer.accessNumber, "104007");
  customer.ticketHeader = 5;
  // Under feature 0 the header and county rows belong to other features, so the record comes back
  // byte for byte. Under feature 3 the county is written into purchaseOrderOrCounty.
  const BuildResult standard = Save(FileIndex::Customer, [](EditorValues& v) {
    v.Set("header", "2");
    v.Set("county", "Dakota");
  }, BytesOf(customer));
  ASSERT_TRUE(standard.Ok());
  EXPECT_EQ(standard.record, BytesOf(customer));
  const BuildResult halden = Save(FileIndex::Customer, [](EditorValues& v) { v.Set("county", "Dakota"); },
                                  BytesOf(customer), {3, false});
  EXPECT_EQ(schema::TextOf(RecordOf<schema::CustomerRecord>(halden.record).purchaseOrderOrCounty), "Dakota");
}

// A new Config record gets dispatch format 1 and tax structure 0 alongside the values entered. An
// edit keeps a stored tax structure and format and changes only loginMethod.
TEST(EditorRecords, ConfigNewAndEdit) {
  const BuildResult fresh = Save(FileIndex::Config, [](EditorValues& v) {
    v.Set("customFeature", "2");
    v.Set("password", "secret");
    v.Set("weightCalculations", "1");
  });
  ASSERT_TRUE(fresh.Ok());
  const auto config = RecordOf<schema::ConfigRecord>(fresh.record);
  EXPECT_EQ(config.dispatchRecordFormat, 1);
  EXPECT_EQ(config.taxStructure, 0);
  EXPECT_EQ(config.customFeature, 2);
  EXPECT_EQ(config.weightCalculations, 1);
  schema::ConfigRecord stored = config;
  stored.taxStructure = schema::kImportTaxStructures;
  stored.dispatchRecordFormat = 2;
  const BuildResult edited = Save(FileIndex::Config, [](EditorValues& v) { v.Set("loginMethod", "2"); }, BytesOf(stored));
  const auto after = RecordOf<schema::ConfigRecord>(edited.record);
  EXPECT_EQ(after.taxStructure, schema::kImportTaxStructures);
  EXPECT_EQ(after.dispatchRecordFormat, 2);
  EXPECT_EQ(after.loginMethod, 2);
}

// Under feature 3 the Dispatch form enables the delivery charge, tank size and route, and keeps
// permit1 and surchargeRate off. presetResolution is a layout field with no control.
TEST(EditorRecords, ControlsFollowTheFeature) {
  RecordEditor dispatch(*ViewOf(FileIndex::Dispatch), {3, false}, {});
  const schema::RecordLayout& layout = dispatch.Layout();
  auto enabled = [&](const char* name) {
    for (size_t i = 0; i < layout.fields.size(); ++i) {
      // Each check uses fresh initial values, so no earlier lookup can change the answer.
      if (layout.fields[i].name == name) return dispatch.Enabled(i, dispatch.Initial());
    }
    // An unknown name fails the test instead of passing quietly as disabled.
    ADD_FAILURE() << name;
    return false;
  };
  EXPECT_TRUE(enabled("flatDeliveryCharge"));
  EXPECT_TRUE(enabled("tankSize"));
  EXPECT_FALSE(enabled("permit1"));
  EXPECT_FALSE(enabled("surchargeRate"));
  EXPECT_TRUE(enabled("route"));
  EXPECT_FALSE(enabled("presetResolution")) << "not on the form";
  // A new record's preset kind and amount both start at "0".
  EXPECT_EQ(dispatch.Initial().Get("presetKind"), "0") << "a new record's drop-downs start at code 0";
  EXPECT_EQ(dispatch.Initial().Get("presetAmount"), "0");
}

}  // namespace
}  // namespace trk::office::files
