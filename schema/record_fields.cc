/*
 * Builds the fixed field tables that say, for each of fourteen record files, where each field
 * lies, how long it is, how it is typed and when it applies. Small builder functions each make one
 * FieldDefinition, and the wrappers Under, InGroup and OffForm each return a changed copy, so they
 * nest around a builder call. Each Layout function lists one record's rows in order. AllTables
 * builds every layout once into static storage, and LayoutOf, EditedFiles and FindField hand out
 * references into it. InUse picks, from Config's custom feature and a Product's map flag, which of
 * the rows sharing the same bytes apply.
 */
#include "schema/record_fields.h"

#include <array>
#include <cstdio>
#include <limits>
#include <utility>

namespace trk::schema {
namespace {

// ---- Row builders ------------------------------------------------------------

FieldDefinition Text(std::string name, std::string caption, uint16_t offset, uint16_t size,
               FieldKind kind = FieldKind::kText) {
  FieldDefinition field;
  field.name = std::move(name);
  field.caption = std::move(caption);
  field.offset = offset;
  field.size = size;
  field.kind = kind;
  // limit is set to size - 1 so that a full-length text still leaves one NUL inside the field. The
  // other builders start from Text and then override kind, limit and bounds.
  field.limit = size - 1u;
  return field;
}

FieldDefinition Unsigned(std::string name, std::string caption, uint16_t offset, uint16_t size, double maximum) {
  FieldDefinition field = Text(std::move(name), std::move(caption), offset, size, FieldKind::kUnsigned);
  field.limit = 0;
  field.maximum = maximum;
  return field;
}

// The whole range of the stored type: nothing typed is ever cut to fit.
FieldDefinition Whole(std::string name, std::string caption, uint16_t offset, uint16_t size) {
  // A size of 1, 2 or any other size gives 255, 65535 or 4294967295, so a Whole row accepts every
  // value its bytes can hold.
  const double maximum = size == 1 ? 255.0 : size == 2 ? 65535.0 : 4294967295.0;
  return Unsigned(std::move(name), std::move(caption), offset, size, maximum);
}

// With the default 0 and 0 the row has no range, because the codec checks a double only when its
// minimum is below its maximum. Tank kilometers passes 0 and 1000000.
FieldDefinition Double(std::string name, std::string caption, uint16_t offset, double minimum = 0, double maximum = 0) {
  FieldDefinition field = Text(std::move(name), std::move(caption), offset, 8, FieldKind::kDouble);
  field.limit = 0;
  field.minimum = minimum;
  field.maximum = maximum;
  return field;
}

FieldDefinition Flag(std::string name, std::string caption, uint16_t offset) {
  FieldDefinition field = Text(std::move(name), std::move(caption), offset, 1, FieldKind::kFlag);
  field.limit = 0;
  // Only 0 or 1 is accepted when typed.
  field.maximum = 1;
  return field;
}

FieldDefinition Choice(std::string name, std::string caption, uint16_t offset, std::vector<std::string> choices) {
  FieldDefinition field = Text(std::move(name), std::move(caption), offset, 1, FieldKind::kChoice);
  field.limit = 0;
  // Four captions give a maximum of 3; the stored byte is the caption's index.
  field.maximum = static_cast<double>(choices.size()) - 1;
  field.choices = std::move(choices);
  return field;
}

FieldDefinition Volume(std::string name, std::string caption, uint16_t offset, int resolutionAt) {
  FieldDefinition field = Text(std::move(name), std::move(caption), offset, 4, FieldKind::kVolume);
  field.limit = 0;
  // resolutionAt is the offset of the record byte that holds the volume's resolution code, for
  // example 35 for FuelType's decimals byte. A value of -1 makes the codec use the row's
  // fixedResolution instead.
  field.resolutionAt = resolutionAt;
  return field;
}

FieldDefinition Inert(std::string name, std::string caption) {
  FieldDefinition field = Text(std::move(name), std::move(caption), 0, 1, FieldKind::kInert);
  // The size is set to 0 after building: the row names a setting that has no bytes in the record,
  // shows as 0 and is never stored.
  field.size = 0;
  field.limit = 0;
  return field;
}

FieldDefinition Under(FeatureMask features, FieldDefinition field) {
  field.features = features;
  return field;
}

FieldDefinition InGroup(std::string group, FieldDefinition field) {
  field.group = std::move(group);
  return field;
}

FieldDefinition OffForm(FieldDefinition field) {
  field.onForm = false;
  return field;
}

// Both ends are included: Numbers(1, 3) gives 1, 2 and 3.
std::vector<std::string> Numbers(int first, int last) {
  std::vector<std::string> texts;
  for (int n = first; n <= last; ++n) texts.push_back(std::to_string(n));
  return texts;
}

// Formats one integer into a 64-byte buffer; a longer result would be cut.
std::string Numbered(const char* format, int n) {
  std::array<char, 64> text{};
  std::snprintf(text.data(), text.size(), format, n);
  return text.data();
}

const std::vector<std::string> kTaxTypes = {"Percent", "Per Unit", "Surcharge", "Tax on Tax"};
const std::vector<std::string> kProductTypes = {"Ammonia", "Aviation", "Distillate", "Gasoline",
                                                "Methanol", "LPG",      "Lube Oil",   "None"};

// InUse tests each mask at the bit given by Config's customFeature byte, so these rows follow
// positions 1, 2 and 3 of that choice list.
constexpr FeatureMask kRidgeway = Features({1});
constexpr FeatureMask kCorlan = Features({2});
constexpr FeatureMask kHaldenPryce = Features({3});

// ---- The fourteen tables -----------------------------------------------------

RecordLayout CashLayout() {
  RecordLayout layout{FileIndex::Cash, "Cash Record", {}, {}};
  layout.fields.push_back(Text("code", "Cash Discount Code", 0, 9));
  for (int i = 0; i < 3; ++i) {
    // Each interval takes 18 bytes: days in 2 bytes, then the percent at +2 and the per-unit
    // amount at +10, both doubles. Interval 3 starts at 45, with its doubles at 47 and 55.
    const auto at = static_cast<uint16_t>(9 + 18 * i);
    const std::string group = Numbered("Interval %d", i + 1);
    layout.fields.push_back(InGroup(group, Unsigned(Numbered("days%d", i + 1), "# of Days in Interval", at, 2, 10000)));
    layout.fields.push_back(InGroup(group, Double(Numbered("percent%d", i + 1), "Percent Discount", at + 2)));
    layout.fields.push_back(InGroup(group, Double(Numbered("perUnit%d", i + 1), "Per Unit Discount", at + 10)));
  }
  return layout;
}

RecordLayout ConfigLayout() {
  RecordLayout layout{FileIndex::Config, "Config Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("password", "Password", 0, 11, FieldKind::kPassword));
  f.push_back(Flag("addToInventory", "Add to Inventory", 11));
  f.push_back(OffForm(Choice("taxStructure", "Tax Structure", 12,
                             {"Standard USA", "Canadian", "Canadian with carbon tax", "Import tax structures"})));
  f.push_back(Flag("cashDiscountBeforeTax", "Cash Discount Before Tax", 13));
  // The stored index is what CommunicationMethodOf reads: 0 Manual, 1 Batch, 2 Real-Time.
  f.push_back(Choice("communicationMethod", "Communication Method", 14, {"Manual", "Batch", "Real-Time"}));
  f.push_back(Choice("customFeature", "Custom Features", 15,
                     {"Standard", "Ridgeway Cooperative", "Corlan", "Halden-Pryce", "Net Price Option", "Verlund",
                      "Quenby", "Torvane"}));
  // Offsets 16 and 17 form one 2-byte row and 18 a one-byte row, so every byte from 0 to 31 is
  // covered by a row.
  f.push_back(OffForm(Whole("reserved16", "Reserved", 16, 2)));
  f.push_back(OffForm(Whole("reserved18", "Reserved", 18, 1)));
  f.push_back(Choice("loginMethod", "Login Method", 19, {"Driver & Password", "Driver", "None"}));
  f.push_back(Flag("multipleDeliveries", "Allow Multiple Deliveries at One Site", 20));
  f.push_back(Flag("pricingChangeable", "Pricing Changeable After Delivery", 21));
  f.push_back(Choice("priceProtected", "Price Protected", 22,
                     {"Nothing", "Scheduled Deliveries Only", "Unscheduled Deliveries Only", "All Deliveries",
                      "Miscellaneous Fees", "Scheduled + Misc. Fees", "Unscheduled + Misc. Fees", "Everything"}));
  f.push_back(Flag("totalizersByCalibration", "Print Cumulative Totalizers by TQR Calibration on Shift Ticket", 23));
  // A plain number rather than a choice: RecordFormat names only 1 and 2, and any other value read
  // from a file still shows and can be stored.
  f.push_back(OffForm(Whole("dispatchRecordFormat", "Dispatch Record Format", 24, 1)));
  f.push_back(Flag("parseAddress", "Parse Address", 25));
  // Edited as 0 or 1, although TQLoad reads any value other than Absent as Present.
  f.push_back(Flag("beginningBalance", "Beginning Balance", 26));
  f.push_back(Flag("complianceCharge", "Regulatory Compliance Charge", 27));
  f.push_back(Flag("reprintTicket", "Reprint Delivery Ticket Automatically", 28));
  f.push_back(Choice("simultaneousDelivery", "Simultaneous Delivery", 29, {"None", "Separate Taxes", "Combine Taxes"}));
  f.push_back(Flag("volumeDiscountBeforeTax", "Volume Discount Before Tax", 30));
  f.push_back(Flag("weightCalculations", "Weight Calculations", 31));
  // These three settings have rows but no bytes in this record.
  f.push_back(Inert("cylinderFilling", "Cylinder Filling"));
  f.push_back(Inert("inputFromGps", "Input from GPS"));
  f.push_back(Inert("inventoryByFuelType", "Inventory by Fuel Type"));
  return layout;
}

RecordLayout CustAcctLayout() {
  RecordLayout layout{FileIndex::CustAcct, "CustAcct Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("accessNumber", "Access #", 0, 13));
  f.push_back(Double("balance", "Balance", 13));
  f.push_back(Double("pastDue30", "Past Due Amount (30 days)", 21));
  f.push_back(Text("deliveryType", "Delivery Type", 29, 15));
  f.push_back(Double("lastCharge", "Last Charge", 44));
  f.push_back(Double("lastDiscount", "Last Discount", 52));
  // Accepts 0 to 7 and applies only under feature position 1.
  f.push_back(Under(kRidgeway, Unsigned("paymentType", "Payment Type", 60, 1, 7)));
  return layout;
}

RecordLayout CustomerLayout() {
  RecordLayout layout{FileIndex::Customer, "Customer Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("accessNumber", "Access #", 0, 13));
  f.push_back(Text("account", "Account", 13, 17));
  f.push_back(Text("printName", "Print Name", 30, 36));
  f.push_back(Text("city", "City", 66, 20));
  f.push_back(Text("searchName", "Search Name", 86, 36));
  f.push_back(Text("address1", "Address 1", 122, 36));
  f.push_back(Text("address2", "Address 2", 158, 36));
  f.push_back(Text("state", "State", 194, 3));
  f.push_back(Text("zip", "Zip", 197, 11));
  f.push_back(Text("phone", "Phone", 208, 15));
  f.push_back(Text("directions", "Directions", 223, 256, FieldKind::kMultiLineText));
  // purchaseOrder and county share bytes 480 to 504, and referenceNumber and workOrder share bytes
  // 505 to 513. The feature masks decide which row of each pair InUse accepts, so the same bytes
  // carry one name at a time.
  f.push_back(Under(kRidgeway, Choice("header", "Header", 479, Numbers(0, 9))));
  f.push_back(Under(kRidgeway, Text("purchaseOrder", "PO #", 480, 25)));
  f.push_back(Under(kHaldenPryce, Text("county", "County", 480, 25)));
  f.push_back(Under(kRidgeway, Text("referenceNumber", "Reference #", 505, 9)));
  f.push_back(Under(kHaldenPryce, Text("workOrder", "Work Order #", 505, 9)));
  return layout;
}

RecordLayout DispatchLayout() {
  RecordLayout layout{FileIndex::Dispatch, "Dispatch Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("route", "Route #", 0, 9));
  f.push_back(Whole("sequence", "Sequence #", 9, 2));
  f.push_back(Text("accessNumber", "Access #", 11, 13));
  f.push_back(Text("tankNumber", "Tank #", 24, 13));
  // The stored index is the byte FieldValueText compares with kPresetPrice, kPresetNet and
  // kPresetGross to decide how the preset shows.
  f.push_back(Choice("presetKind", "Record Type", 37, {"No Preset", "Net", "Gross", "Price"}));
  // Built as an 8-byte double and then turned into kPresetAmount, which WriteFieldValue refuses.
  // resolutionAt 42 points at the presetResolution byte, which is used when the preset shows as a
  // Net or Gross volume.
  FieldDefinition preset = Double("presetAmount", "Preset Amount", 38);
  preset.kind = FieldKind::kPresetAmount;
  preset.resolutionAt = 42;
  f.push_back(preset);
  f.push_back(OffForm(Whole("presetResolution", "Preset Resolution", 42, 1)));
  f.push_back(Text("reference", "Reference", 46, 11));
  f.push_back(Text("invoice", "Invoice", 57, 16));
  f.push_back(Double("unitPrice", "Unit Price", 73));
  f.push_back(Text("taxCode", "Tax Code", 81, 9));
  const char* const kDiscounts[] = {"Temporary Competitive", "Volume", "Other", "Cash",
                                    "Provincial Fuel Rebate / AFFDA"};
  const char* const kDiscountNames[] = {"temporaryCompetitive", "volumeDiscount", "otherDiscount", "cashDiscount",
                                        "provincialRebate"};
  // Five 8-byte discount rates fill bytes 90 to 129, at 90, 98, 106, 114 and 122.
  for (int i = 0; i < 5; ++i) {
    f.push_back(Under(kRidgeway, InGroup("Discount Rates", Double(kDiscountNames[i], kDiscounts[i],
                                                                  static_cast<uint16_t>(90 + 8 * i)))));
  }
  // These rows reuse offset 90 (and 98) under other feature masks, so the bytes there are read
  // through whichever row InUse accepts.
  f.push_back(Under(kCorlan, Double("surchargeRate", "Delivery Surcharge Rate", 90)));
  f.push_back(Under(kHaldenPryce, Double("flatDeliveryCharge", "Flat Delivery Charge", 90)));
  f.push_back(Under(kHaldenPryce, Double("perUnitDeliveryCharge", "Per-Unit Delivery Charge", 98)));
  f.push_back(Under(Features({4}), Double("deviationPrice", "Deviation Price", 90)));
  f.push_back(Under(Features({6}), Double("discountPerUnit", "Discount Per Unit Cat 4", 90)));
  // ticketMessage comes right after the last discount rate, which ends at 129.
  f.push_back(Under(kRidgeway, Choice("ticketMessage", "Ticket Message", 130, Numbers(0, 3))));
  f.push_back(Under(kRidgeway, Text("permit1", "Permit 1", 131, 11)));
  // Built inside a lambda so that the limit can be changed before Under wraps the row.
  f.push_back(Under(kHaldenPryce, [] {
    FieldDefinition size = Text("tankSize", "Tank Size", 131, 22);
    size.limit = 8;  // the editor's box; the field could hold 21
    return size;
  }()));
  f.push_back(Under(kRidgeway, Text("permit2", "Permit 2", 142, 11)));
  return layout;
}

RecordLayout DriverLayout() {
  RecordLayout layout{FileIndex::Driver, "Driver Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("driverNumber", "Driver #", 0, 11));
  f.push_back(Text("name", "Name", 11, 29));
  f.push_back(Text("password", "Password", 40, 11));
  // A plain number with a hint, in place of a list of languages.
  FieldDefinition language = Whole("language", "Language #", 51, 2);
  language.hint = "English = 0";
  f.push_back(language);
  f.push_back(Flag("priceProtection", "Price Protection", 53));
  return layout;
}

RecordLayout FuelTypeLayout() {
  RecordLayout layout{FileIndex::FuelType, "Fuel Type Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Whole("code", "Code", 0, 1));
  f.push_back(Text("name", "Name", 1, 21));
  f.push_back(Choice("productType", "TQR Product Type", 22, kProductTypes));
  f.push_back(Whole("deliveries", "# of Deliveries", 23, 4));
  // All three volumes read their resolution from byte 35, the decimals row, so changing decimals
  // changes how the stored integers show.
  f.push_back(Volume("grossQuantity", "Gross Quantity", 27, 35));
  f.push_back(Volume("netQuantity", "Net Quantity", 31, 35));
  f.push_back(Whole("decimals", "Decimals", 35, 1));
  f.push_back(Volume("inventory", "Inventory", 36, 35));
  return layout;
}

RecordLayout MiscTranLayout() {
  RecordLayout layout{FileIndex::MiscTran, "Miscellaneous Transaction Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("name", "Name", 0, 23));
  f.push_back(Text("code", "Code", 23, 9));
  f.push_back(Double("charge", "Charge", 32));
  f.push_back(Text("taxCode", "Tax Code", 40, 9));
  f.push_back(Double("unitPrice", "Unit Price", 49));
  return layout;
}

RecordLayout ProductLayout() {
  RecordLayout layout{FileIndex::Product, "Product Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("code", "Code", 0, 9));
  f.push_back(Text("description", "Description", 9, 36));
  f.push_back(Double("unitPrice", "Unit Price", 45));
  f.push_back(Text("taxCode", "Tax Code", 53, 9));
  f.push_back(Choice("auxiliaryOutput1", "Auxiliary Output 1", 62, {"On During Delivery", "Off", "On", "Monitor Flow Rate"}));
  f.push_back(Choice("auxiliaryOutput2", "Auxiliary Output 2", 63, {"Flow Direction", "On During Delivery", "Off", "On"}));
  // Byte 64 holds either a fuel type code or a packed node and calibration. The map rule makes
  // InUse accept fuelType only when the map flag is clear, and the two packed rows only when it is
  // set.
  FieldDefinition fuelType = Whole("fuelType", "Fuel Type Code", 64, 1);
  fuelType.map = MapRule::kMapOff;
  f.push_back(fuelType);
  // The Numbers captions are not what is stored: writing accepts 0 to 63 for the node and 0 to 3
  // for the calibration, and display shows the byte divided by 4 and the byte's remainder after
  // dividing by 4.
  FieldDefinition node = Choice("calibrationNode", "TQR Network Node", 64, Numbers(1, 3));
  node.kind = FieldKind::kCalibrationNode;
  node.map = MapRule::kMapOn;
  f.push_back(node);
  FieldDefinition calibration = Choice("calibrationNumber", "TQR Calibration Number", 64, Numbers(1, 4));
  calibration.kind = FieldKind::kCalibrationNumber;
  calibration.map = MapRule::kMapOn;
  f.push_back(calibration);
  f.push_back(OffForm(Whole("reserved", "Reserved", 65, 1)));
  f.push_back(Under(kCorlan, Flag("tankFullPrompt", "Tank Full Prompt", 66)));
  return layout;
}

RecordLayout SysDefsLayout() {
  RecordLayout layout{FileIndex::SysDefs, "System Definitions Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("baseName", "Base Name", 0, 36));
  f.push_back(Text("baseAddress1", "Base Address 1", 36, 36));
  f.push_back(Text("baseAddress2", "Base Address 2", 72, 36));
  f.push_back(Text("baseCity", "Base City", 108, 20));
  f.push_back(Text("baseState", "Base State", 128, 3));
  f.push_back(Text("baseZip", "Base Zip Code", 131, 11));
  f.push_back(Text("basePhone", "Base Phone", 142, 15));
  // Six footer lines of 36 bytes each fill bytes 157 to 372, right before the headers.
  for (int line = 1; line <= 6; ++line) {
    f.push_back(Text(Numbered("footer%d", line), Numbered("Footer %d", line), static_cast<uint16_t>(157 + 36 * (line - 1)), 36));
  }
  for (int header = 1; header <= 9; ++header) {
    for (int line = 1; line <= 7; ++line) {
      FieldDefinition field = Text(Numbered("header%d", header) + Numbered("Line%d", line), Numbered("Line %d", line),
                             static_cast<uint16_t>(373 + 252 * (header - 1) + 36 * (line - 1)), 36);
      field.group = Numbered("Header %d", header);
      field.pager = "Header";
      f.push_back(field);
    }
  }
  // Three messages of three lines, 108 bytes each, run from 2641 to 2964, so ramCardId starts at
  // 2965.
  for (int message = 1; message <= 3; ++message) {
    for (int line = 1; line <= 3; ++line) {
      FieldDefinition field = Text(Numbered("message%d", message) + Numbered("Line%d", line), Numbered("Line %d", line),
                             static_cast<uint16_t>(2641 + 108 * (message - 1) + 36 * (line - 1)), 36);
      field.group = Numbered("Message %d", message);
      field.pager = "Message";
      f.push_back(field);
    }
  }
  f.push_back(Text("ramCardId", "RAM Card ID", 2965, 11));
  return layout;
}

RecordLayout TankLayout() {
  RecordLayout layout{FileIndex::Tank, "Tank Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("accessNumber", "Access #", 0, 13));
  f.push_back(Text("tankNumber", "Tank", 13, 13));
  // The second copy of the access number, at 26, is kept off the form.
  f.push_back(OffForm(Text("accessNumberAgain", "Access # Again", 26, 13)));
  f.push_back(Text("cashDiscountCode", "Cash Discount Code", 39, 9));
  f.push_back(Under(kRidgeway, Double("kilometers", "Kilometers", 48, 0, 1000000)));
  f.push_back(Under(kRidgeway, Text("location", "Location #", 56, 4)));
  f.push_back(Double("miscellaneousCharge", "Miscellaneous Charge", 60));
  f.push_back(Text("miscTransactionCode", "Misc. Transaction Code", 68, 9));
  f.push_back(Text("productCode", "Product Code", 77, 9));
  // One feature set for the label's box, its storing and its list column.
  f.push_back(Under(AllFeaturesBut({2, 3}), Text("chargeLabel", "Misc. Charge Label", 86, 17)));
  // tankReference shares bytes 86 to 102 with chargeLabel; the feature masks decide which name
  // applies.
  f.push_back(Under(kHaldenPryce, Text("tankReference", "Tank Reference", 86, 17)));
  // A 4-byte volume with no resolution byte in the record: resolutionAt -1 sends the codec to the
  // row's fixedResolution.
  f.push_back(OffForm(Volume("tankSize", "Tank Size", 103, -1)));
  f.push_back(Text("taxCode", "Tax Code", 107, 9));
  f.push_back(Text("volumeDiscountCode", "Volume Discount Code", 116, 9));
  // Directions take 256 bytes from 125, and the three rows below overlap them at 125, 150 and 175
  // under a different feature mask.
  f.push_back(Under(AllFeaturesBut({2}), Text("directions", "Directions", 125, 256, FieldKind::kMultiLineText)));
  f.push_back(Under(kCorlan, Text("remarks1", "Remarks Line 1", 125, 25)));
  f.push_back(Under(kCorlan, Text("remarks2", "Remarks Line 2", 150, 25)));
  f.push_back(Under(kCorlan, Text("dispatchMessage", "Dispatch Message", 175, 41)));
  return layout;
}

RecordLayout TaxLayout() {
  RecordLayout layout{FileIndex::Tax, "Tax Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("reference", "Reference", 0, 9));
  f.push_back(Choice("type", "Type", 9, kTaxTypes));
  FieldDefinition mask = Whole("taxOnTaxMask", "Apply tax-on-tax to these taxes in TaxCode:", 10, 4);
  mask.kind = FieldKind::kBitMask;
  // 19 boxes, one for each of bits 0 to 18 of the 4-byte mask; when written, the higher bits keep
  // what the record holds.
  mask.limit = 19;
  f.push_back(mask);
  f.push_back(Double("rate", "Rate", 14));
  f.push_back(Text("label", "Label", 22, 14));
  layout.note =
      "NOTE: When changing the database in this manner, it is recommended that you run the tax check via the Tax "
      "Configuration screen.";
  return layout;
}

RecordLayout TaxCodeLayout() {
  RecordLayout layout{FileIndex::TaxCode, "Tax Code Record", {}, {}};
  layout.fields.push_back(Text("code", "Code", 0, 9));
  // Twenty 9-byte references run from byte 9 to 188: reference k starts at 9 * k, so reference 20
  // starts at 180.
  for (int k = 1; k <= 20; ++k) {
    layout.fields.push_back(
        Text(Numbered("reference%d", k), Numbered("Reference %d", k), static_cast<uint16_t>(9 + 9 * (k - 1)), 9));
  }
  return layout;
}

RecordLayout VolumeLayout() {
  RecordLayout layout{FileIndex::Volume, "Volume Record", {}, {}};
  auto& f = layout.fields;
  f.push_back(Text("code", "Volume Discount Code", 0, 9));
  for (int k = 0; k < 3; ++k) {
    // Each category takes 12 bytes, a 4-byte quantity and an 8-byte per-unit double. Category 3
    // runs from 33 to 44, just before the decimals byte at 45, which every quantity reads its
    // resolution from.
    const auto at = static_cast<uint16_t>(9 + 12 * k);
    const std::string group = Numbered("Category %d", k + 1);
    f.push_back(InGroup(group, Volume(Numbered("quantity%d", k + 1), "Qualifying Quantity", at, 45)));
    f.push_back(InGroup(group, Double(Numbered("perUnit%d", k + 1), "Per Unit Discount", at + 4)));
  }
  f.push_back(Whole("decimals", "# of Decimal Places", 45, 1));
  return layout;
}

// files and layouts list the same fourteen files in the same order; EditedFiles returns files as
// it is.
struct Tables {
  std::vector<FileIndex> files{FileIndex::Cash,     FileIndex::Config,  FileIndex::CustAcct, FileIndex::Customer,
                               FileIndex::Dispatch, FileIndex::Driver,  FileIndex::FuelType, FileIndex::MiscTran,
                               FileIndex::Product,  FileIndex::SysDefs, FileIndex::Tank,     FileIndex::Tax,
                               FileIndex::TaxCode,  FileIndex::Volume};
  std::vector<RecordLayout> layouts{CashLayout(),    ConfigLayout(),  CustAcctLayout(), CustomerLayout(),
                                    DispatchLayout(), DriverLayout(), FuelTypeLayout(), MiscTranLayout(),
                                    ProductLayout(),  SysDefsLayout(), TankLayout(),    TaxLayout(),
                                    TaxCodeLayout(),  VolumeLayout()};
};

const Tables& AllTables() {
  // Built on the first call only, and C++ makes that initialization happen once even across
  // threads. The rows live until the program ends, so pointers from LayoutOf and FindField stay
  // valid.
  static const Tables tables;
  return tables;
}

}  // namespace

// A linear scan over the fourteen layouts; returns nullptr for a file that has no table.
const RecordLayout* LayoutOf(FileIndex file) {
  for (const RecordLayout& layout : AllTables().layouts) {
    if (layout.file == file) return &layout;
  }
  return nullptr;
}

const std::vector<FileIndex>& EditedFiles() { return AllTables().files; }

bool InUse(const FieldDefinition& field, uint8_t customFeature, bool mapFlag) {
  // A customFeature of 0 to 7 tests that bit of the row's mask, so 3 keeps rows whose mask has bit
  // 3 set. A code of 8 or more keeps only rows whose mask equals kAllFeatures.
  const bool featureOk = customFeature < 8 ? (field.features >> customFeature) & 1u : field.features == kAllFeatures;
  // kAny ignores the flag, a kMapOn row needs the flag set and a kMapOff row needs it clear. For a
  // Product with the flag set, fuelType drops out and the node and calibration rows apply.
  const bool mapOk = field.map == MapRule::kAny || (field.map == MapRule::kMapOn) == mapFlag;
  return featureOk && mapOk;
}

const FieldDefinition* FindField(const RecordLayout& layout, std::string_view name) {
  for (const FieldDefinition& field : layout.fields) {
    // Returns the first row whose name matches exactly, with case counted.
    if (field.name == name) return &field;
  }
  return nullptr;
}

}  // namespace trk::schema
