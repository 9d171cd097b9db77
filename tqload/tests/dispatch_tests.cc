// Dispatch lines: the records each layout writes, decoded from the files.
#include <cstring>

#include "tqload/tests/conversion_fixture.h"

namespace trk::tqload::testing {
namespace {

using schema::ConfigRecord;
using schema::CustAcctRecord;
using schema::CustomerRecord;
using schema::DispatchRecord;
using schema::ProductRecord;
using schema::TankRecord;

// Fixture for dispatch-line tests. Each test builds a line from fields, runs the conversion
// through Run, then reads records back by file and key. Failures print AllMessages so the logged
// reports show up.
class DispatchTest : public ConversionTest {
 protected:
  // Tests start from the default configuration and change single flags. A change takes effect only
  // when UseConfig passes it to SetConfig before the next Run.
  ConfigRecord config = schema::DefaultConfigRecord();
  void UseConfig() { SetConfig(config); }
  // Builds the 26-byte dispatch key: the access number at offset 0, the tank number at offset 13,
  // and zero bytes elsewhere. For example "A100" and "1" give A100, nine zero bytes, "1", then
  // twelve zero bytes. The key is looked up with key index 1.
  std::optional<DispatchRecord> DispatchOf(const std::string& access, const std::string& tank = "1") {
    std::string key(26, '\0');
    key.replace(0, access.size(), access);
    key.replace(13, tank.size(), tank);
    return Find<DispatchRecord>(FileIndex::Dispatch, key, 1);
  }
};

TEST_F(DispatchTest, StandardLineWritesTankDispatchCustomerAndAccount) {
  ASSERT_EQ(Run(Line(StandardFields())), TQLOAD_OK) << AllMessages();

  const auto dispatch = DispatchOf("A100");
  ASSERT_TRUE(dispatch) << AllMessages();
  EXPECT_EQ(TextOf(dispatch->route), "1");
  EXPECT_EQ(Copy(dispatch->sequence), 1);
  EXPECT_EQ(TextOf(dispatch->tankNumber), "1");
  EXPECT_EQ(dispatch->presetKind, schema::kPresetNet);
  // The preset volume is an integer counted in the unit its resolution names, so 1005 at tenths is
  // 100.5.
  EXPECT_EQ(Copy(dispatch->preset.quantity.volume), 1005u);
  EXPECT_EQ(dispatch->preset.quantity.resolution, schema::kTenths);
  EXPECT_EQ(TextOf(dispatch->reference), "REF1");
  EXPECT_EQ(Copy(dispatch->unitPrice), 2.5);
  EXPECT_EQ(TextOf(dispatch->taxCode), "100");

  // The tank key is the first 14 bytes of the dispatch key: the access number padded with zeros to
  // 13 bytes, then the tank number.
  const auto tank = Find<TankRecord>(FileIndex::Tank, std::string("A100\0\0\0\0\0\0\0\0\0" "1", 14));
  ASSERT_TRUE(tank);
  EXPECT_EQ(TextOf(tank->accessNumberAgain), "A100");
  EXPECT_EQ(TextOf(tank->productCode), "DSL");
  EXPECT_EQ(TextOf(tank->volumeDiscountCode), "VOL1");
  EXPECT_EQ(TextOf(tank->cashDiscountCode), "C1");
  EXPECT_EQ(Copy(tank->miscellaneousCharge), 5.0);
  EXPECT_EQ(TextOf(tank->chargeLabelOrReference), "Label");

  // Customers are keyed by the access number alone, so a later line for the same access number
  // rewrites this record instead of adding one.
  const auto customer = Find<CustomerRecord>(FileIndex::Customer, "A100");
  ASSERT_TRUE(customer);
  EXPECT_EQ(TextOf(customer->account), "ACCT1");
  EXPECT_EQ(TextOf(customer->printName), "Jane Doe");
  EXPECT_EQ(TextOf(customer->searchName), "Jane Doe");
  EXPECT_EQ(TextOf(customer->address1), "1 Main St");
  EXPECT_EQ(TextOf(customer->address2), "Springfield");
  EXPECT_EQ(TextOf(customer->directions), "Gate code 42");
  EXPECT_TRUE(Find<CustAcctRecord>(FileIndex::CustAcct, "A100"));

  const auto product = Find<ProductRecord>(FileIndex::Product, "DSL");
  ASSERT_TRUE(product);
  // The product record is created from the code on the line, and its description is built from
  // that code.
  EXPECT_EQ(TextOf(product->description), "Product DSL");
  EXPECT_EQ(product->auxiliaryOutput1, 1);
  EXPECT_EQ(product->auxiliaryOutput2, 2);
}

// Two lines with the same access number get tank numbers 1 and 2. They share one customer, which
// the second line rewrites. They also share one account, because the second attempt to create it
// fails with rc 15 and is only logged.
TEST_F(DispatchTest, SecondLineForAnAccountAddsATankAndReplacesTheCustomer) {
  std::vector<std::string> second = StandardFields();
  // Index 22 is the print-name field, which reports call field 23.
  second[22] = "Jane Doe Jr";
  ASSERT_EQ(Run(Line(StandardFields()) + Line(second)), TQLOAD_OK);
  EXPECT_TRUE(DispatchOf("A100", "1"));
  EXPECT_TRUE(DispatchOf("A100", "2"));
  const auto customers = ReadAll<CustomerRecord>(FileIndex::Customer);
  ASSERT_EQ(customers.size(), 1u);
  EXPECT_EQ(TextOf(customers[0].printName), "Jane Doe Jr");
  EXPECT_EQ(ReadAll<CustAcctRecord>(FileIndex::CustAcct).size(), 1u);
  EXPECT_TRUE(Logged("Could not create a CustAcct record. rc = 15")) << AllMessages();
}

// Index 0 is the record type and index 6 the preset text. Type 2 accepts at most two decimals:
// "1234.5" becomes 12345 at resolution 1, and "1234" becomes 123400 at resolution 0. Type 3 keeps
// two decimals. Type 5 writes a zero volume without reading the text. Three decimals, a value out
// of range, non-digits, or empty text each leave no dispatch and log a message.
TEST_F(DispatchTest, PresetByKindAndText) {
  struct Case {
    const char* type;
    const char* preset;
    bool written;
    uint32_t volume;
    uint8_t resolution;
    const char* message;
  } cases[] = {
      {"2", "1234.5", true, 12345, 1, nullptr},
      {"3", "1234.56", true, 123456, 0, nullptr},
      {"2", "1234", true, 123400, 0, nullptr},
      {"2", "1.234", false, 0, 0, "There was a problem with the format of the preset field. rc = 101"},
      {"2", "-5", false, 0, 0, "The preset volume was out of range."},
      {"2", "10000000", false, 0, 0, "The preset volume was out of range."},
      {"2", "12a", false, 0, 0,
       "The preset field could not be converted to a volume amount due to a format problem. rc = 100"},
      {"5", "anything", true, 0, 1, nullptr},
      {"2", "", false, 0, 0, "The preset field should not be empty."},
  };
  // Each case expects only its own line's output. A refused case passes only if no dispatch from
  // an earlier case can be found.
  for (const Case& c : cases) {
    std::vector<std::string> fields = StandardFields();
    fields[0] = c.type;
    fields[6] = c.preset;
    Run(Line(fields));
    const auto dispatch = DispatchOf("A100");
    EXPECT_EQ(dispatch.has_value(), c.written) << c.preset << "\n" << AllMessages();
    if (dispatch && c.written) {
      EXPECT_EQ(Copy(dispatch->preset.quantity.volume), c.volume) << c.preset;
      EXPECT_EQ(dispatch->preset.quantity.resolution, c.resolution) << c.preset;
    }
    if (c.message) {
      EXPECT_TRUE(Logged(c.message)) << c.preset << "\n" << AllMessages();
    }
  }
  // Type 4 reads the preset as a price, stored in the amount member and marked kPresetPrice, not
  // as a volume.
  std::vector<std::string> price = StandardFields();
  price[0] = "4";
  price[6] = "125.75";
  Run(Line(price));
  const auto dispatch = DispatchOf("A100");
  ASSERT_TRUE(dispatch);
  EXPECT_EQ(dispatch->presetKind, schema::kPresetPrice);
  EXPECT_EQ(Copy(dispatch->preset.amount), 125.75);
}

// An empty unit price is logged but does not stop the line. The dispatch is still written, and its
// unit price holds -99.9999.
TEST_F(DispatchTest, FailedUnitPriceStillWritesTheDispatch) {
  std::vector<std::string> fields = StandardFields();
  fields[7] = "";
  Run(Line(fields));
  const auto dispatch = DispatchOf("A100");
  ASSERT_TRUE(dispatch);
  EXPECT_EQ(Copy(dispatch->unitPrice), -99.9999);
  EXPECT_TRUE(Logged("The unit price field should not be empty."));
  EXPECT_TRUE(Logged("Field contents: , line 1, field 8, rc = 102."));
}

// After the miscellaneous field the balance and compliance fields are present
// only with their flags; the label and customer fields follow them in order.
TEST_F(DispatchTest, OptionalTrailingFieldsFollowTheirFlags) {
  // After the first 20 fields, the balance field is present only when beginningBalance is set and
  // the compliance code only when complianceCharge is set. The label and account follow, then the
  // print name and directions. All four flag combinations must place "Label" and "ACCT1"
  // correctly.
  struct Case {
    uint8_t balance;
    uint8_t compliance;
    std::vector<std::string> trailing;
  } cases[] = {
      {0, 0, {"Label", "ACCT1"}},
      {1, 0, {"123.45", "Label", "ACCT1"}},
      {0, 1, {"RCC", "Label", "ACCT1"}},
      {1, 1, {"123.45", "RCC", "Label", "ACCT1"}},
  };
  for (const Case& c : cases) {
    config.beginningBalance = c.balance;
    config.complianceCharge = c.compliance;
    // Each iteration sets the config before Run, so every case converts under its own pair of
    // flags.
    UseConfig();
    std::vector<std::string> fields = StandardFields();
    // Keeps indices 0 through 19, ending at the miscellaneous-charge field, before the flagged
    // fields are appended.
    fields.resize(20);
    fields.insert(fields.end(), c.trailing.begin(), c.trailing.end());
    fields.push_back("Jane Doe");
    fields.push_back("Directions");
    ASSERT_EQ(Run(Line(fields)), TQLOAD_OK) << AllMessages();
    const auto tank = ReadAll<TankRecord>(FileIndex::Tank);
    ASSERT_EQ(tank.size(), 1u);
    EXPECT_EQ(TextOf(tank[0].chargeLabelOrReference), "Label");
    // The compliance field lands in the tank's misc transaction code and is empty when the flag is
    // off.
    EXPECT_EQ(TextOf(tank[0].miscTransactionCode), c.compliance ? "RCC" : "");
    const auto account = Find<CustAcctRecord>(FileIndex::CustAcct, "A100");
    ASSERT_TRUE(account) << AllMessages();
    EXPECT_EQ(Copy(account->balance), c.balance ? 123.45 : 0.0);
    const auto customer = Find<CustomerRecord>(FileIndex::Customer, "A100");
    ASSERT_TRUE(customer);
    EXPECT_EQ(TextOf(customer->account), "ACCT1");
    EXPECT_EQ(TextOf(customer->printName), "Jane Doe");
  }
}

// With imported tax structures, field 9 carries a tax code that goes straight into the dispatch
// and no Tax records are written. With the balance flag on, "-40.5" at index 12 becomes the
// account balance. The empty account field at index 14 makes the customer's account fall back to
// the access number.
TEST_F(DispatchTest, ImportedTaxStructureTakesTheTaxCodeAtField9) {
  config.taxStructure = schema::kImportTaxStructures;
  config.beginningBalance = 1;
  UseConfig();
  const std::vector<std::string> fields = {"2", "12", "12", "A7", "DSL", "R", "50", "1.25", "TX1", "V", "C", "2.00",
                                           "-40.5", "Lbl", "", "Name", "Street", "City", "Dir"};
  ASSERT_EQ(Run(Line(fields)), TQLOAD_OK) << AllMessages();
  const auto dispatch = DispatchOf("A7");
  ASSERT_TRUE(dispatch);
  EXPECT_EQ(TextOf(dispatch->taxCode), "TX1");
  const auto account = Find<CustAcctRecord>(FileIndex::CustAcct, "A7");
  ASSERT_TRUE(account);
  EXPECT_EQ(Copy(account->balance), -40.5);
  EXPECT_TRUE(ReadAll<schema::TaxRecord>(FileIndex::Tax).empty());
  const auto customer = Find<CustomerRecord>(FileIndex::Customer, "A7");
  ASSERT_TRUE(customer);
  EXPECT_EQ(TextOf(customer->account), "A7");  // an empty account takes the access number
}

// Directions are joined from trailing fields with no separator added, so trailing spaces inside
// the fields supply the spacing. Under type 2 the fourth extra field, field 29, is refused as one
// too many, while "end" after it is still joined. Type 43 accepts all five.
TEST_F(DispatchTest, DirectionsFieldsByRecordFormat) {
  std::vector<std::string> fields = StandardFields();
  fields.back() = "first ";
  for (const char* more : {"second ", "third ", "fourth ", "end"}) fields.push_back(more);
  Run(Line(fields));
  EXPECT_TRUE(Logged("There are too many fields in the dispatch record."));
  EXPECT_TRUE(Logged("Field contents: fourth , line 1, field 29, rc = 103.")) << AllMessages();
  EXPECT_EQ(TextOf(Find<CustomerRecord>(FileIndex::Customer, "A100")->directions), "first second third end");

  // The type stays 43 for the rest of the test, so the length check below is not mixed with the
  // field-count check.
  fields[0] = "43";
  Run(Line(fields));
  EXPECT_FALSE(Logged("There are too many fields in the dispatch record.")) << AllMessages();
  EXPECT_EQ(TextOf(Find<CustomerRecord>(FileIndex::Customer, "A100")->directions), "first second third fourth end");

  // Here the directions are three fields: 200 'd', 60 'e', and "!". The 'e' field overflows the
  // directions, is dropped with a report, and the later "!" still fits and is appended.
  fields.resize(28);
  fields[25] = std::string(200, 'd');
  fields[26] = std::string(60, 'e');
  fields[27] = "!";
  Run(Line(fields));
  EXPECT_TRUE(Logged("The contents of the directions fields are too long."));
  EXPECT_EQ(TextOf(Find<CustomerRecord>(FileIndex::Customer, "A100")->directions), std::string(200, 'd') + "!");
}

// With parseAddress set, the city line at index 24 is split at the comma into city and then state
// and zip. Spaces after the comma are skipped. A long city is cut to fit its field. A zip too long
// for its field is refused with rc 101 while the state is kept. The two no-comma cases show the
// whole line going either to the city or to the second address line.
TEST_F(DispatchTest, CityLineParsing) {
  config.parseAddress = 1;
  UseConfig();
  struct Case {
    const char* line;
    const char* city;
    const char* state;
    const char* zip;
    const char* address2;
  } cases[] = {
      {"Springfield, IL 62701", "Springfield", "IL", "62701", ""},
      {"Springfield,   IL 62701-1234", "Springfield", "IL", "62701-1234", ""},
      {"A city name far too long, MN 55401", "A city name far too", "MN", "55401", ""},
      {"Springfield", "Springfield", "", "", ""},
      {"Rural Route 7 Box 12345", "", "", "", "Rural Route 7 Box 12345"},
      {"Town, X", "Town", "X", "", ""},
      {"Town, ON K1A 0B1 extra text", "Town", "ON", "", ""},  // a zip beyond its field is refused
  };
  // The log is not checked per case. The single rc 101 report for the last case is checked after
  // the loop.
  for (const Case& c : cases) {
    std::vector<std::string> fields = StandardFields();
    fields[24] = c.line;
    Run(Line(fields));
    const auto customer = Find<CustomerRecord>(FileIndex::Customer, "A100");
    ASSERT_TRUE(customer) << c.line;
    EXPECT_EQ(TextOf(customer->city), c.city) << c.line;
    EXPECT_EQ(TextOf(customer->state), c.state) << c.line;
    EXPECT_EQ(TextOf(customer->zip), c.zip) << c.line;
    EXPECT_EQ(TextOf(customer->address2), c.address2) << c.line;
  }
  EXPECT_TRUE(Logged("Field contents: Town, ON K1A 0B1 extra text, line 1, field 25, rc = 101.")) << AllMessages();
}

// Under either feature, index 16 is read as a deviation price stored in the dispatch. The tax
// code's ninth tax reference then points at a Tax record with rate 0.
TEST_F(DispatchTest, NetPriceAndQuenbyFeaturesTakeAPriceInsteadOfTheNinthTax) {
  for (const uint8_t feature : {schema::kFeatureNetPrice, schema::kFeatureQuenby}) {
    config.customFeature = feature;
    UseConfig();
    std::vector<std::string> fields = StandardFields();
    fields[16] = "-0.125";
    ASSERT_EQ(Run(Line(fields)), TQLOAD_OK) << AllMessages();
    const auto dispatch = DispatchOf("A100");
    ASSERT_TRUE(dispatch);
    EXPECT_EQ(Copy(dispatch->feature.netPrice.deviationPrice), -0.125);
    const auto code = Find<schema::TaxCodeRecord>(FileIndex::TaxCode, TextOf(dispatch->taxCode));
    ASSERT_TRUE(code);
    const auto ninth = Find<schema::TaxRecord>(FileIndex::Tax, TextOf(code->reference[8]));
    ASSERT_TRUE(ninth);
    EXPECT_EQ(Copy(ninth->rate), 0.0);
  }
  // Config still holds the last feature from the loop. Unlike an empty unit price, an empty value
  // here stops the dispatch from being written.
  std::vector<std::string> fields = StandardFields();
  fields[16] = "";
  Run(Line(fields));
  EXPECT_TRUE(Logged("The discount per unit field should not be empty.")) << AllMessages();
  EXPECT_FALSE(DispatchOf("A100"));
}

// Under this feature the last standard field is read as the search name, and the directions move
// to the field added after it.
TEST_F(DispatchTest, TorvaneFeatureTakesTheSearchNameApart) {
  config.customFeature = schema::kFeatureTorvane;
  UseConfig();
  std::vector<std::string> fields = StandardFields();
  fields.back() = "DOE JANE";
  fields.push_back("Directions");
  Run(Line(fields));
  const auto customer = Find<CustomerRecord>(FileIndex::Customer, "A100");
  ASSERT_TRUE(customer);
  EXPECT_EQ(TextOf(customer->printName), "Jane Doe");
  EXPECT_EQ(TextOf(customer->searchName), "DOE JANE");
  EXPECT_EQ(TextOf(customer->directions), "Directions");
}

// The Ridgeway layout has 37 fields. Index 7 becomes the tank's kilometers, index 8 the account's
// payment type, and index 9 the unit price. Indices 18 to 22 are the five discount rates, and
// index 25 is the miscellaneous charge. The permit field is split into two 10-character permits,
// with the rest going to the tank location.
TEST_F(DispatchTest, RidgewayLayout) {
  config.customFeature = schema::kFeatureRidgeway;
  UseConfig();
  auto line = [](const char* access, const char* selections) {
    return std::vector<std::string>{"2", "30", "20", access, "DSL", "R", "100", "12.5", "3", "1.50",
                                    "0.1", "2", "0.2", "3", "4", "0.3", "5", "0.4", "0.01", "0.02", "0.03",
                                    "0.04", "0.05", "V", "C", "7.5", "Lbl", "ACC", "Name", "Street", "City",
                                    "PO-77", "REF9", "Dir1 ", "Dir2", "PERMIT0001PERMIT0002LOC", selections};
  };
  // The access number "000123" is stored as "123", so leading zeros are dropped from keys.
  ASSERT_EQ(Run(Line(line("000123", "127")) + Line(line("456", "12"))), TQLOAD_OK) << AllMessages();
  const auto dispatch = DispatchOf("123");
  ASSERT_TRUE(dispatch) << AllMessages();
  EXPECT_EQ(Copy(dispatch->unitPrice), 1.5);
  EXPECT_EQ(Copy(dispatch->feature.ridgeway.discountRates[0].value), 0.01);
  EXPECT_EQ(Copy(dispatch->feature.ridgeway.discountRates[4].value), 0.05);
  // The last field, "127", gives ticket message 2 and ticket header 7. The second line's "12"
  // gives message 2 and header 0, so a missing third character leaves the header at 0.
  EXPECT_EQ(dispatch->feature.ridgeway.ticketMessage, 2);
  EXPECT_EQ(TextOf(dispatch->feature.ridgeway.permit1), "PERMIT0001");
  EXPECT_EQ(TextOf(dispatch->feature.ridgeway.permit2), "PERMIT0002");
  const auto customer = Find<CustomerRecord>(FileIndex::Customer, "123");
  ASSERT_TRUE(customer);
  EXPECT_EQ(customer->ticketHeader, 7);
  EXPECT_EQ(TextOf(customer->purchaseOrderOrCounty), "PO-77");
  EXPECT_EQ(TextOf(customer->referenceOrWorkOrder), "REF9");
  EXPECT_EQ(TextOf(customer->directions), "Dir1 Dir2");
  const auto tank = ReadAll<TankRecord>(FileIndex::Tank);
  ASSERT_EQ(tank.size(), 2u);
  // tank[0] is the first line's tank, so its values come from the "000123" line.
  EXPECT_EQ(Copy(tank[0].kilometers), 12.5);
  EXPECT_EQ(TextOf(tank[0].location), "LOC");
  EXPECT_EQ(Copy(tank[0].miscellaneousCharge), 7.5);
  const auto account = Find<CustAcctRecord>(FileIndex::CustAcct, "123");
  ASSERT_TRUE(account);
  EXPECT_EQ(account->paymentType, 3);
  const auto second = DispatchOf("456");
  ASSERT_TRUE(second);
  EXPECT_EQ(second->feature.ridgeway.ticketMessage, 2);
  EXPECT_EQ(Find<CustomerRecord>(FileIndex::Customer, "456")->ticketHeader, 0);
}

// The Corlan layout has 27 fields. Index 18 is the surcharge rate and index 19 the misc
// transaction code. The remarks at indices 20 and 26 and the dispatch message at index 25 go to
// the tank's Corlan tail, not to the customer.
TEST_F(DispatchTest, CorlanLayout) {
  config.customFeature = schema::kFeatureCorlan;
  UseConfig();
  const std::vector<std::string> fields = {"2", "20", "20", "C9", "GAS", "R", "75.5", "1.10", "1", "0.1", "2",
                                           "0.2", "3", "4", "0.3", "5", "0.4", "V2", "0.035", "MT7", "Remark one",
                                           "ACC", "Corlan Customer", "Street", "City", "Call first", "Remark two"};
  ASSERT_EQ(Run(Line(fields)), TQLOAD_OK) << AllMessages();
  const auto dispatch = DispatchOf("C9");
  ASSERT_TRUE(dispatch);
  EXPECT_EQ(Copy(dispatch->feature.corlan.surchargeRate), 0.035);
  const auto tanks = ReadAll<TankRecord>(FileIndex::Tank);
  ASSERT_EQ(tanks.size(), 1u);
  EXPECT_EQ(TextOf(tanks[0].miscTransactionCode), "MT7");
  EXPECT_EQ(TextOf(tanks[0].tail.corlan.remarks1), "Remark one");
  EXPECT_EQ(TextOf(tanks[0].tail.corlan.remarks2), "Remark two");
  EXPECT_EQ(TextOf(tanks[0].tail.corlan.dispatchMessage), "Call first");
  EXPECT_TRUE(Find<CustomerRecord>(FileIndex::Customer, "C9"));
  EXPECT_TRUE(Find<CustAcctRecord>(FileIndex::CustAcct, "C9"));
}

// Record type 26 selects this layout no matter which feature is configured, and it reads the
// preset as gross. Indices 19 and 20 are the flat and per-unit delivery charges and index 25 the
// county. Indices 26 and 27 are joined into the directions. Index 31 is the work order, index 32
// the tank label, and index 33 the tank size.
TEST_F(DispatchTest, HaldenPryceLayoutWhateverTheFeature) {
  config.beginningBalance = 1;  // these lines have no balance field; the account is still written
  UseConfig();
  const std::vector<std::string> fields = {"26", "20", "20", "H1", "DSL", "R", "300", "2.00", "1", "0.1", "2",
                                           "0.2", "3", "4", "0.3", "5", "0.4", "V", "C", "25.00", "0.05",
                                           "ACC", "Name", "Street", "City", "Lake County", "Dir1 ", "Dir2",
                                           "", "", "", "WO-1", "North tank", "1000 gallons"};
  ASSERT_EQ(Run(Line(fields)), TQLOAD_OK) << AllMessages();
  const auto dispatch = DispatchOf("H1");
  ASSERT_TRUE(dispatch) << AllMessages();
  EXPECT_EQ(dispatch->presetKind, schema::kPresetGross);
  EXPECT_EQ(Copy(dispatch->feature.haldenPryce.flatDeliveryCharge), 25.0);
  EXPECT_EQ(Copy(dispatch->feature.haldenPryce.perUnitDeliveryCharge), 0.05);
  EXPECT_EQ(TextOf(dispatch->feature.haldenPryce.tankSize), "1000 gallons");
  const auto customer = Find<CustomerRecord>(FileIndex::Customer, "H1");
  ASSERT_TRUE(customer);
  EXPECT_EQ(TextOf(customer->purchaseOrderOrCounty), "Lake County");
  EXPECT_EQ(TextOf(customer->referenceOrWorkOrder), "WO-1");
  EXPECT_EQ(TextOf(customer->directions), "Dir1 Dir2");
  EXPECT_EQ(TextOf(ReadAll<TankRecord>(FileIndex::Tank).at(0).chargeLabelOrReference), "North tank");
  EXPECT_TRUE(Find<CustAcctRecord>(FileIndex::CustAcct, "H1"));
}

// An overlong field is refused with rc 101, and its report quotes only the first 275 characters.
// The line's last field is reported as field 250 rather than by its position. Both refused fields
// stay empty, but the customer is still written.
TEST_F(DispatchTest, OverlongFieldIsRefusedAndTheLineStillFinishes) {
  std::vector<std::string> fields = StandardFields();
  fields[22] = std::string(300, 'n');
  fields.back() = std::string(280, 'd');
  Run(Line(fields));
  EXPECT_TRUE(Logged("Field contents: " + std::string(275, 'n') + ", line 1, field 23, rc = 101.")) << AllMessages();
  EXPECT_TRUE(Logged("Field contents: " + std::string(275, 'd') + ", line 1, field 250, rc = 101."));
  const auto customer = Find<CustomerRecord>(FileIndex::Customer, "A100");
  ASSERT_TRUE(customer);
  EXPECT_EQ(TextOf(customer->printName), "");
  EXPECT_EQ(TextOf(customer->directions), "");
}

// A line cut to 20 fields still writes a customer for its own access number. That customer gets
// the access number as its account and an empty name, and nothing is copied from the previous
// line's customer.
TEST_F(DispatchTest, ShortLineWritesItsOwnCustomer) {
  std::vector<std::string> first = StandardFields("A1");
  std::vector<std::string> shortLine = StandardFields("A2");
  shortLine.resize(20);
  Run(Line(first) + Line(shortLine));
  const auto customer = Find<CustomerRecord>(FileIndex::Customer, "A2");
  ASSERT_TRUE(customer) << AllMessages();
  EXPECT_EQ(TextOf(customer->account), "A2");
  EXPECT_EQ(TextOf(customer->printName), "");
  EXPECT_EQ(TextOf(Find<CustomerRecord>(FileIndex::Customer, "A1")->printName), "Jane Doe");
}

// A line cut down to its last field ends with that line: it never reaches the
// records of the line before it, whose customer stays as that line wrote it.
TEST_F(DispatchTest, LineCutToItsLastFieldLeavesThePreviousCustomerAlone) {
  // In each case the cut line's last field is reported as field 250, unless fields follow the
  // overlong access number, in which case it is reported as field 4. An empty access number
  // produces no report at all.
  const std::string overlong(300, 'x');
  struct Case {
    const char* name;
    std::vector<std::string> cut;
    std::string report;
  } cases[] = {
      {"access number only", {"2", "20", "20", "X9"}, "Field contents: X9, line 2, field 250, rc = 102."},
      {"empty access number only", {"2", "20", "20", ""}, ""},
      {"overlong access number only", {"2", "20", "20", overlong},
       "Field contents: " + std::string(275, 'x') + ", line 2, field 250, rc = 101."},
      {"overlong access number, then fields", {"2", "20", "20", overlong, "GAS", "REF2", "50"},
       "Field contents: " + std::string(275, 'x') + ", line 2, field 4, rc = 101."},
  };
  for (const Case& c : cases) {
    Run(Line(StandardFields()) + Line(c.cut));
    if (!c.report.empty()) EXPECT_TRUE(Logged(c.report)) << c.name << "\n" << AllMessages();
    // The rc 15 report appears when a second account for the same access number is attempted. Its
    // absence shows the cut line never wrote anything under A100.
    EXPECT_FALSE(Logged("Could not create a CustAcct record. rc = 15")) << c.name << "\n" << AllMessages();
    const auto customers = ReadAll<CustomerRecord>(FileIndex::Customer);
    // One customer, tank, dispatch and account each means the cut line added no records of its own
    // and left the first line's records unchanged.
    ASSERT_EQ(customers.size(), 1u) << c.name;
    EXPECT_EQ(TextOf(customers[0].accessNumber), "A100") << c.name;
    EXPECT_EQ(TextOf(customers[0].printName), "Jane Doe") << c.name;
    EXPECT_EQ(TextOf(customers[0].directions), "Gate code 42") << c.name;
    EXPECT_EQ(ReadAll<TankRecord>(FileIndex::Tank).size(), 1u) << c.name;
    EXPECT_EQ(ReadAll<DispatchRecord>(FileIndex::Dispatch).size(), 1u) << c.name;
    EXPECT_EQ(ReadAll<CustAcctRecord>(FileIndex::CustAcct).size(), 1u) << c.name;
  }
}

}  // namespace
}  // namespace trk::tqload::testing
