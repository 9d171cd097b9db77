// Record bytes in, row texts out: every file's columns under the custom
// features and the map flag that change them, and the sorting rule.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "office/files/list_filler.h"
#include "schema/records.h"

namespace trk::office::files {
namespace {

using schema::FileIndex;
using Bytes = std::vector<uint8_t>;

// Copies the struct's whole object representation, padding included, so the byte count is sizeof
// the record; test 417 checks that count against the catalogue's record size.
template <typename Record>
Bytes BytesOf(const Record& record) {
  Bytes bytes(sizeof record);
  std::memcpy(bytes.data(), &record, sizeof record);
  return bytes;
}

// One expected list row: the file, the feature context, a factory for the record bytes, and the
// captions and cell texts that should come out.
struct RowCase {
  const char* name;
  FileIndex file;
  // Cases leave this as {} or write it as a feature number and a flag, as in {1, false}.
  FeatureContext context;
  std::function<Bytes()> record;
  std::vector<std::string> captions;  // empty: not checked
  // One text per column, in column order; the test also expects this count to equal the column
  // count.
  std::vector<std::string> cells;
};

std::vector<RowCase> Cases() {
  using namespace schema;
  std::vector<RowCase> cases;
  // Untouched intervals still list a day count "0" and two "0.0000" amounts; for example, 2.5
  // shows as "2.5000", and 0.01 in the third interval lands in the last cell as "0.0100".
  cases.push_back({"cash", FileIndex::Cash, {}, [] {
                     CashDiscountRecord r{};
                     SetText(r.code, "C10");
                     r.interval[0].days = 10;
                     r.interval[0].percentDiscount = 2.5;
                     r.interval[2].perUnitDiscount = 0.01;
                     return BytesOf(r);
                   },
                   {"Cash Discount Code", "Days", "Percent", "Per Unit", "Days", "Percent", "Per Unit", "Days",
                    "Percent", "Per Unit"},
                   {"C10", "10", "2.5000", "0.0000", "0", "0.0000", "0.0000", "0", "0.0000", "0.0100"}});
  // Shared by the custacct cases: balance 12.345 is expected as "12.35" and -3 as "-3.00", both at
  // two decimals.
  auto custAcct = [] {
    CustAcctRecord r{};
    SetText(r.accessNumber, "104007");
    r.balance = 12.345;
    r.pastDue30 = -3;
    SetText(r.deliveryType, "Keep full");
    r.paymentType = 3;
    return BytesOf(r);
  };
  cases.push_back({"custacct standard", FileIndex::CustAcct, {}, custAcct,
                   {"Access #", "Balance", "Past Due", "Delivery Type", "Last Charge", "Last Discount"},
                   {"104007", "12.35", "-3.00", "Keep full", "0.00", "0.00"}});
  // Under feature 1 the same record gains a seventh cell, "3", which is the paymentType set above.
  cases.push_back({"custacct feature 1", FileIndex::CustAcct, {1, false}, custAcct, {},
                   {"104007", "12.35", "-3.00", "Keep full", "0.00", "0.00", "3"}});
  auto customer = [] {
    CustomerRecord r{};
    SetText(r.accessNumber, "104007");
    SetText(r.city, "Dunmore");
    r.ticketHeader = 4;
    SetText(r.purchaseOrderOrCounty, "PO-77");
    SetText(r.referenceOrWorkOrder, "R9");
    return BytesOf(r);
  };
  // Under feature 1 the ticketHeader value 4 gets a cell of its own before "PO-77", for 14 cells
  // in all.
  cases.push_back({"customer feature 1", FileIndex::Customer, {1, false}, customer, {},
                   {"104007", "", "", "Dunmore", "", "", "", "", "", "", "", "4", "PO-77", "R9"}});
  // Under feature 3 that cell is dropped and the row has 13 cells.
  cases.push_back({"customer feature 3", FileIndex::Customer, {3, false}, customer, {},
                   {"104007", "", "", "Dunmore", "", "", "", "", "", "", "", "PO-77", "R9"}});
  // Returns a record factory for a given preset kind: kPresetPrice fills the amount, and every
  // other kind fills the quantity.
  auto dispatch = [](uint8_t kind) {
    return [kind] {
      DispatchRecord r{};
      SetText(r.route, "7");
      r.sequence = 3;
      SetText(r.accessNumber, "104021");
      SetText(r.tankNumber, "2");
      r.presetKind = kind;
      if (kind == kPresetPrice) {
        r.preset.amount = 150.126;
      } else {
        r.preset.quantity.volume = 12345;
        r.preset.quantity.resolution = kTenths;
      }
      r.unitPrice = 3.419;
      SetText(r.feature.haldenPryce.tankSize, "500 gal");
      return BytesOf(r);
    };
  };
  // A volume of 12345 at kTenths is shown as "1234.5", and unitPrice 3.419 as "3.4190".
  cases.push_back({"dispatch net", FileIndex::Dispatch, {}, dispatch(kPresetNet),
                   {"Access #", "Tank", "Route", "Sequence #", "Record Type", "Preset", "Reference", "Invoice",
                    "Unit Price", "Tax Code"},
                   {"104021", "2", "7", "3", "Net Preset", "1234.5", "", "", "3.4190", ""}});
  // An amount of 150.126 is shown at two decimals as "150.13".
  cases.push_back({"dispatch price", FileIndex::Dispatch, {}, dispatch(kPresetPrice), {},
                   {"104021", "2", "7", "3", "Price Preset", "150.13", "", "", "3.4190", ""}});
  // Kind 9 is listed as "No Preset" with "0.00", even though the factory stored a quantity of
  // 12345 for it.
  cases.push_back({"dispatch unknown kind", FileIndex::Dispatch, {}, dispatch(9), {},
                   {"104021", "2", "7", "3", "No Preset", "0.00", "", "", "3.4190", ""}});
  // Feature 3 adds three cells, the last being the tank size text "500 gal".
  cases.push_back({"dispatch feature 3", FileIndex::Dispatch, {3, false}, dispatch(kNoPreset), {},
                   {"104021", "2", "7", "3", "No Preset", "0.00", "", "", "3.4190", "", "0.00", "0.0000", "500 gal"}});
  cases.push_back({"driver", FileIndex::Driver, {}, [] {
                     DriverRecord r{};
                     SetText(r.driverNumber, "D1");
                     SetText(r.name, "Ann");
                     SetText(r.password, "pw");
                     r.language = 2;
                     r.priceProtection = 1;
                     return BytesOf(r);
                   },
                   {"Driver Number", "Driver Name", "Password", "Language", "Price Protection"},
                   {"D1", "Ann", "pw", "2", "1"}});
  // No captions are checked; 4000000000 stays a plain unsigned count, and a gross quantity of 1234
  // at kHundredths is shown as "12.34".
  cases.push_back({"fuel type", FileIndex::FuelType, {}, [] {
                     FuelTypeRecord r{};
                     r.code = 6;
                     SetText(r.name, "Diesel");
                     r.productType = 2;
                     r.deliveries = 4000000000u;
                     r.grossQuantity = 1234;
                     r.decimals = kHundredths;
                     return BytesOf(r);
                   },
                   {}, {"6", "Diesel", "Distillate", "4000000000", "12.34", "0.00", "0.00"}});
  cases.push_back({"misc tran", FileIndex::MiscTran, {}, [] {
                     MiscTranRecord r{};
                     SetText(r.name, "Hazmat");
                     SetText(r.code, "HAZ");
                     r.charge = 15;
                     return BytesOf(r);
                   },
                   {"Code", "Misc. Trans. Name", "Charge", "Tax Code", "Unit Price"},
                   {"HAZ", "Hazmat", "15.00", "", "0.0000"}});
  // Shared by both product cases: aux output 1 with value 1 is expected as "Off", and aux output 2
  // with value 9 as an empty cell.
  auto product = [] {
    ProductRecord r{};
    SetText(r.code, "DSL");
    r.fuelType = 6;
    r.auxiliaryOutput1 = 1;
    r.auxiliaryOutput2 = 9;
    r.tankFullPrompt = 1;
    return BytesOf(r);
  };
  cases.push_back({"product", FileIndex::Product, {}, product,
                   {"Product Code", "Description", "Fuel Type Code", "Unit Price", "Tax Code", "Aux 1", "Aux 2"},
                   {"DSL", "", "6", "0.0000", "", "Off", ""}});
  // With the map flag on and feature 2, the fuel type column turns into "TQR - Calibration", and
  // an eighth column shows tankFullPrompt 1 as "Yes".
  cases.push_back({"product mapped, feature 2", FileIndex::Product, {2, true}, product,
                   {"Product Code", "Description", "TQR - Calibration", "Unit Price", "Tax Code", "Aux 1", "Aux 2",
                    "Tank Full Prompt"},
                   {"DSL", "", "2    -    3", "0.0000", "", "Off", "", "Yes"}});
  // Shared by the tank cases: kilometers 12.25 is expected as "12.3" in the seventh cell.
  auto tank = [] {
    TankRecord r{};
    SetText(r.accessNumber, "104021");
    SetText(r.tankNumber, "2");
    r.tankSize = 123;
    r.kilometers = 12.25;
    SetText(r.chargeLabelOrReference, "Label");
    // Directions longer than the remarks line that shares their bytes.
    SetText(r.tail.directions, "North side of the grain bins, past the gate");
    return BytesOf(r);
  };
  cases.push_back({"tank standard", FileIndex::Tank, {}, tank, {},
                   {"104021", "2", "", "", "0.00", "", "12.3", "", "", "North side of the grain bins, past the gate",
                    "Label"}});
  // Feature 1 adds an eighth-from-last cell where the same 12.25 is expected as "12.2", plus an
  // empty cell before "Label".
  cases.push_back({"tank feature 1", FileIndex::Tank, {1, false}, tank, {},
                   {"104021", "2", "", "", "0.00", "", "12.3", "", "", "North side of the grain bins, past the gate",
                    "12.2", "", "Label"}});
  // Under feature 2 the directions bytes are listed as two cells, "North side of the grain " and
  // "ins, past the gate", and the label cell is empty.
  cases.push_back({"tank feature 2", FileIndex::Tank, {2, false}, tank, {},
                   {"104021", "2", "", "", "0.00", "", "12.3", "", "", "North side of the grain ",
                    "ins, past the gate", ""}});
  cases.push_back({"tank feature 3", FileIndex::Tank, {3, false}, tank, {},
                   {"104021", "2", "", "", "0.00", "", "12.3", "", "", "North side of the grain bins, past the gate",
                    "Label"}});
  // Returns a record factory for a given tax type; the tax-on-tax mask has bits 0, 2 and 19 set.
  auto tax = [](uint8_t type) {
    return [type] {
      TaxRecord r{};
      SetText(r.reference, "LOCAL");
      r.type = type;
      r.taxOnTaxMask = 0x5 | (1u << 19);
      r.rate = 0.5;
      SetText(r.label, "Local on Exc");
      return BytesOf(r);
    };
  };
  // The mask cell holds one character per bit starting from bit 0, so 0x5 gives "101" followed by
  // zeros; bit 19 lies past the 19 characters shown.
  cases.push_back({"tax on tax", FileIndex::Tax, {}, tax(kTaxOnTax),
                   {"Tax Reference", "Label", "Rate", "Type", "Tax on Tax"},
                   {"LOCAL", "Local on Exc", "0.5000", "Tax on Tax", "1010000000000000000"}});
  // With a percent type the mask cell is empty, even though the mask is set.
  cases.push_back({"tax percent", FileIndex::Tax, {}, tax(kTaxPercent), {},
                   {"LOCAL", "Local on Exc", "0.5000", "Percent", ""}});
  // reference[i] is expected in cell i + 1, so reference[2] shows in cell 3; the row has 21 cells,
  // and every unset one is empty.
  cases.push_back({"tax code", FileIndex::TaxCode, {}, [] {
                     TaxCodeRecord r{};
                     SetText(r.code, "ONROAD");
                     SetText(r.reference[0], "FEDEXC");
                     SetText(r.reference[2], "SALES");
                     return BytesOf(r);
                   },
                   {}, [] {
                     std::vector<std::string> cells(21);
                     cells[0] = "ONROAD";
                     cells[1] = "FEDEXC";
                     cells[3] = "SALES";
                     return cells;
                   }()});
  // A qualifying quantity of 2505 at kTenths shows as "250.5"; unused categories show "0.0" at the
  // same resolution.
  cases.push_back({"volume", FileIndex::Volume, {}, [] {
                     VolumeDiscountRecord r{};
                     SetText(r.code, "V1");
                     r.category[0].qualifyingQuantity = 2505;
                     r.category[0].perUnitDiscount = 0.02;
                     r.resolution = kTenths;
                     return BytesOf(r);
                   },
                   {"Volume Code", "Qualifying Quantity 1", "Per Unit 1", "Qualifying Quantity 2", "Per Unit 2",
                    "Qualifying Quantity 3", "Per Unit 3"},
                   {"V1", "250.5", "0.0200", "0.0", "0.0000", "0.0", "0.0000"}});
  return cases;
}

// Each case is checked under its own trace name; the captions are checked only when a case lists
// them.
TEST(ListRows, EachFileShowsItsRecordUnderItsFeatures) {
  for (const RowCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const FileView& view = *ViewOf(c.file);
    const std::vector<ListColumn> columns = ColumnsOf(view, c.context);
    if (!c.captions.empty()) {
      std::vector<std::string> captions;
      for (const ListColumn& column : columns) captions.push_back(column.caption);
      EXPECT_EQ(captions, c.captions);
    }
    const Bytes record = c.record();
    // ASSERT returns from the whole test, so a size mismatch stops the cases after this one as
    // well.
    ASSERT_EQ(record.size(), schema::EntryOf(c.file).recordSize);
    const std::vector<std::string> cells = CellsOf(view, c.context, record);
    EXPECT_EQ(cells.size(), columns.size());
    EXPECT_EQ(cells, c.cells);
  }
}

// Single-record files are listed with one row per field: a caption cell followed by the field's
// value or lines.
TEST(ListRows, ConfigAndSysDefsListOneRowPerField) {
  schema::ConfigRecord config = schema::DefaultConfigRecord();
  config.communicationMethod = 9;
  config.customFeature = 3;
  config.priceProtected = 7;
  const std::vector<ListRow> rows = SingleRecordRows(*ViewOf(FileIndex::Config), BytesOf(config));
  // The Config listing always has 14 rows; the expected texts below come from the values set above
  // together with the defaults.
  ASSERT_EQ(rows.size(), 14u);
  EXPECT_EQ(rows[0].cells, (std::vector<std::string>{"Add to Inventory", "Add"}));
  EXPECT_EQ(rows[3].cells, (std::vector<std::string>{"Cash Discount Before Tax", "After"}));
  EXPECT_EQ(rows[4].cells[1], "Real Time - Radio or Cell Modem");
  EXPECT_EQ(rows[5].cells[1], "Halden-Pryce");
  EXPECT_EQ(rows[8].cells[1], "All Pricing");
  EXPECT_EQ(rows[11].cells[1], "Print by TQR");
  EXPECT_EQ(rows[13].cells[1], "Before");

  schema::SystemDefinitionsRecord defs{};
  schema::SetText(defs.baseName, "Corvane Fuels");
  schema::SetText(defs.header[1][6], "H2 L7");
  schema::SetText(defs.message[2][0], "M3 L1");
  schema::SetText(defs.ramCardId, "RC24");
  const std::vector<ListRow> lines = SingleRecordRows(*ViewOf(FileIndex::SysDefs), BytesOf(defs));
  // The SysDefs listing has 26 rows; header[1][6] is expected as cell 7 of row 14, which is one
  // caption and seven line cells.
  ASSERT_EQ(lines.size(), 26u);
  EXPECT_EQ(lines[0].cells, (std::vector<std::string>{"Base Name", "Corvane Fuels"}));
  EXPECT_EQ(lines[7].cells[0], "Footer Line 1");
  EXPECT_EQ(lines[14].cells.size(), 8u);
  EXPECT_EQ(lines[14].cells[0], "Header 2 Lines");
  EXPECT_EQ(lines[14].cells[7], "H2 L7");
  // A message row is expected to hold a caption and three line cells, with message[2][0] in the
  // first of them.
  EXPECT_EQ(lines[24].cells, (std::vector<std::string>{"Message 3 Lines", "M3 L1", "", ""}));
  EXPECT_EQ(lines[25].cells, (std::vector<std::string>{"RAM Card ID", "RC24"}));
  // The column count is expected to be 8, the same as the cells in a header row.
  EXPECT_EQ(ColumnsOf(*ViewOf(FileIndex::SysDefs), {}).size(), 8u);
}

// The read order is stored in address so the sorted result shows which of two equal texts came
// first.
ListRow Row(std::string first, uint32_t readOrder) {
  ListRow row;
  row.cells = {std::move(first)};
  row.address = readOrder;
  return row;
}

TEST(ListSorting, CaseInsensitiveAndEqualTextsLastReadFirst) {
  std::vector<ListRow> rows = {Row("b", 1), Row("A", 2), Row("a", 3), Row("10", 4), Row("2", 5), Row("B", 6),
                               Row("_x", 7), Row("Zed", 8)};
  // Sorts in place by the first cell.
  SortRows(rows);
  std::vector<uint32_t> order;
  for (const ListRow& row : rows) order.push_back(row.address);
  // "10" before "2" (texts, not numbers); a/A and b/B equal, the later read first;
  // '_' folds below the letters, since letters fold to lower case.
  EXPECT_EQ(order, (std::vector<uint32_t>{4, 5, 7, 3, 2, 6, 1, 8}));
}

}  // namespace
}  // namespace trk::office::files
