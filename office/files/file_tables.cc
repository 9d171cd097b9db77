/*
 * Describes the fourteen catalogue files the file view can show: their buttons, list columns,
 * required fields, engine failure messages and delete prompts. The small builders make
 * ColumnDefinitions with a cell format. Under restricts a column to a set of custom features, and
 * WithMap ties it to a map rule. Rules that a column table cannot express are attached as hooks:
 * prepareNew for Config, check for FuelType and Volume, finish for Dispatch, Tank and Tax, and
 * enabled for Tax. AllViews builds the table once, and ViewOf searches it by FileIndex.
 */
#include "office/files/file_tables.h"

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "office/files/messages.h"
#include "office/files/record_editor.h"
#include "schema/field_codec.h"
#include "schema/records.h"

namespace trk::office::files {
namespace {

using schema::FeatureMask;
using schema::Features;
using schema::FileIndex;
using schema::MapRule;

// ---- Column builders -----------------------------------------------------------

ColumnDefinition Col(std::string caption, int width, std::string field) {
  // Every other builder starts from this plain column and then sets only its format and extra
  // data.
  ColumnDefinition column;
  column.caption = std::move(caption);
  column.width = width;
  column.field = std::move(field);
  return column;
}

ColumnDefinition Num(std::string caption, int width, std::string field, std::string format) {
  ColumnDefinition column = Col(std::move(caption), width, std::move(field));
  // printfFormat is the text format for a kNumber cell, for example "%.4f" for a four-decimal
  // price.
  column.format = CellFormat::kNumber;
  column.printfFormat = std::move(format);
  return column;
}

ColumnDefinition Vol(std::string caption, int width, std::string field) {
  ColumnDefinition column = Col(std::move(caption), width, std::move(field));
  column.format = CellFormat::kVolume;
  return column;
}

ColumnDefinition Codes(std::string caption, int width, std::string field, std::vector<std::string> texts,
                 std::string otherText = {}) {
  ColumnDefinition column = Col(std::move(caption), width, std::move(field));
  // The texts list and otherText are stored for the kCodeTexts format, which shows a stored code
  // as text.
  column.format = CellFormat::kCodeTexts;
  column.texts = std::move(texts);
  column.otherText = std::move(otherText);
  return column;
}

ColumnDefinition Special(std::string caption, int width, std::string field, CellFormat format) {
  ColumnDefinition column = Col(std::move(caption), width, std::move(field));
  column.format = format;
  return column;
}

ColumnDefinition Under(FeatureMask features, ColumnDefinition column) {
  // The mask replaces any earlier one, so only the last Under applied to a column counts.
  column.features = features;
  return column;
}

ColumnDefinition WithMap(MapRule map, ColumnDefinition column) {
  column.map = map;
  return column;
}

std::string Numbered(const char* format, int n) {
  char text[64];
  // The format must take exactly one int. The result is cut at 63 characters; for example,
  // Numbered("days%d", 2) gives "days2".
  std::snprintf(text, sizeof text, format, n);
  return text;
}

// Features 1 to 3 are the positions of "Ridgeway Cooperative", "Corlan" and "Halden-Pryce" in
// Config's "Custom Features" texts.
const FeatureMask kRidgeway = Features({1});
const FeatureMask kCorlan = Features({2});
const FeatureMask kHaldenPryce = Features({3});

// ---- Rules no table can express ----------------------------------------------------

// A new Config record: dispatch record format 1 (tax structure and reserved bytes 0).
void NewConfig(std::span<uint8_t> record) { record[offsetof(schema::ConfigRecord, dispatchRecordFormat)] = 1; }

std::string DecimalsCheck(const SaveContext& c, Msg message) {
  // A value that is missing, not an integer, or anything other than 0, 1 or 2 returns the message,
  // which refuses the save. An empty return accepts it; for example, "3" is refused and "2"
  // passes.
  const std::optional<double> decimals = schema::ParseInteger(c.values.Get("decimals"));
  if (!decimals || (*decimals != 0 && *decimals != 1 && *decimals != 2)) return Message(message);
  return {};
}
// FuelType and Volume share the rule, but each shows its own message.
std::string FuelTypeDecimals(const SaveContext& c) { return DecimalsCheck(c, Msg::FuelTypeDecimals); }
std::string VolumeDecimals(const SaveContext& c) { return DecimalsCheck(c, Msg::VolumeDecimals); }

// The largest Net or Gross preset accepted. Price presets have no bound here.
constexpr double kLargestPreset = 9999999.9;

// The resolution code a Net or Gross preset is stored in: a new record's and a
// record read with another kind or an unscaled code take tenths; an edited Net
// or Gross preset keeps its code.
uint8_t PresetCode(const SaveContext& c) {
  if (c.isNew) return schema::kTenths;
  const uint8_t kind = c.asRead[offsetof(schema::DispatchRecord, presetKind)];
  const uint8_t code = c.asRead[offsetof(schema::DispatchRecord, preset.quantity.resolution)];
  const bool wasVolume = kind == schema::kPresetNet || kind == schema::kPresetGross;
  // For example, a Gross preset read with code kUnits keeps kUnits, while a Price preset edited
  // into a Net preset, or a code above kUnits, gets kTenths.
  return wasVolume && code <= schema::kUnits ? code : static_cast<uint8_t>(schema::kTenths);
}

// The Dispatch preset by its kind. A preset that cannot be stored refuses the
// save, so no record ever keeps a kind whose preset bytes mean something else.
std::string DispatchPreset(const SaveContext& c) {
  // The preset takes 8 bytes at kAt, and kCodeAt is its resolution code.
  constexpr size_t kAt = offsetof(schema::DispatchRecord, preset);
  constexpr size_t kCodeAt = offsetof(schema::DispatchRecord, preset.quantity.resolution);
  const schema::RecordLayout& layout = *schema::LayoutOf(FileIndex::Dispatch);
  const std::string& text = c.values.Get("presetAmount");
  const std::optional<double> amount = schema::ParseNumber(text);
  // A text that is not a number refuses the save whatever the kind, even for No Preset.
  if (!amount) return "Please enter a number.";
  // The kind comes from the record being built, that is, the value the user just chose, not from
  // the record as it was read.
  const uint8_t kind = c.record[offsetof(schema::DispatchRecord, presetKind)];
  switch (kind) {
    case schema::kNoPreset:
      // No Preset stores zero bytes with the tenths code, so no stale amount remains.
      std::memset(c.record.data() + kAt, 0, 8);
      c.record[kCodeAt] = schema::kTenths;
      return {};
    case schema::kPresetNet:
    case schema::kPresetGross: {
      // The range 0 to 9999999.9 is checked before anything is written.
      if (*amount < 0 || *amount > kLargestPreset) return Message(Msg::PresetOutOfRange);
      // The value is written into a scratch copy, so a refusal from WriteFieldValue leaves
      // c.record untouched; only the 8 preset bytes are copied back.
      std::vector<uint8_t> preset(c.record.begin(), c.record.end());
      std::memset(preset.data() + kAt, 0, 8);
      preset[kCodeAt] = PresetCode(c);
      // The presetAmount field is copied and retyped as a volume, so the text is written as a
      // volume quantity with the code set just before.
      schema::FieldDefinition volume = *schema::FindField(layout, "presetAmount");
      volume.kind = schema::FieldKind::kVolume;
      if (std::string refused = schema::WriteFieldValue(volume, text, preset); !refused.empty()) return refused;
      std::memcpy(c.record.data() + kAt, preset.data() + kAt, 8);
      return {};
    }
    case schema::kPresetPrice:
      // A Price preset is stored as a double over the same 8 bytes.
      schema::StoreDouble(c.record, kAt, *amount);
      return {};
    default:
      // Any other kind refuses the save, so the preset bytes are never left meaning something the
      // kind does not say.
      return Message(Msg::PresetTypeUnknown);
  }
}

// Every saved tank carries its account number again at 26, completing its
// second key. The size at 103 is left as read (0 in a new tank).
std::string TankCopies(const SaveContext& c) {
  constexpr size_t kAt = offsetof(schema::TankRecord, accessNumberAgain);
  constexpr size_t kSize = sizeof(schema::TankRecord::accessNumberAgain);
  // The account number is read from at most 13 bytes. The copy stops one byte short of the copy's
  // size, so after the memset the last byte always stays 0.
  const std::string_view access = schema::LoadText(c.record, offsetof(schema::TankRecord, accessNumber), 13);
  std::memset(c.record.data() + kAt, 0, kSize);
  std::memcpy(c.record.data() + kAt, access.data(), std::min(access.size(), kSize - 1));
  return {};
}

bool IsTaxOnTax(const EditorValues& values) {
  // The type field's text is compared with kTaxOnTax written in decimal; for example, the editor
  // must hold exactly that number's digits.
  return values.Get("type") == std::to_string(schema::kTaxOnTax);
}

// The mask means something for "Tax on Tax" only; any other type stores 0.
std::string TaxMask(const SaveContext& c) {
  // The 4-byte mask is cleared for every other type, so a mask left from an earlier Tax on Tax
  // record is not kept.
  if (!IsTaxOnTax(c.values)) schema::StoreUnsigned(c.record, offsetof(schema::TaxRecord, taxOnTaxMask), 4, 0);
  return {};
}

bool TaxBoxesFollowType(const schema::FieldDefinition& field, const EditorValues& values) {
  // Fields other than bit masks are always enabled. The mask boxes are enabled only while the type
  // is Tax on Tax, which matches what TaxMask keeps.
  return field.kind != schema::FieldKind::kBitMask || IsTaxOnTax(values);
}

// ---- The fourteen views ------------------------------------------------------------

FileView Keyed(FileIndex file, std::string button, std::string requiredMessage, std::vector<std::string> required,
               std::string createFailed) {
  // The common start of every view, including the two single-record ones. createFailed is a format
  // that gets the engine's return code when OKVCreateRec fails. The delete prompts default to the
  // general ones, and Tax replaces them.
  FileView view;
  view.file = file;
  view.button = std::move(button);
  view.requiredMessage = std::move(requiredMessage);
  view.required = std::move(required);
  view.createFailed = std::move(createFailed);
  view.deletePromptOne = MessageFormat(Msg::AskDeleteOne);
  view.deletePromptMany = MessageFormat(Msg::AskDeleteMany);
  return view;
}

FileView CashView() {
  FileView v = Keyed(FileIndex::Cash, "Cash", "The Cash Discount Code must not be left blank.", {"code"},
                     "Could not create Cash Discount record, rc = %u");
  v.columns.push_back(Col("Cash Discount Code", 115, "code"));
  // Three tiers of three columns follow the code, giving 10 columns: days1 to days3, percent1 to
  // percent3 and perUnit1 to perUnit3.
  for (int i = 1; i <= 3; ++i) {
    v.columns.push_back(Num("Days", 65, Numbered("days%d", i), "%u"));
    v.columns.push_back(Num("Percent", 85, Numbered("percent%d", i), "%.4f"));
    v.columns.push_back(Num("Per Unit", 85, Numbered("perUnit%d", i), "%.4f"));
  }
  return v;
}

ColumnDefinition Flag(std::string field, std::string whenSet, std::string whenClear) {
  // The texts keep the order the parameters give: the text for a set flag, then the text for a
  // clear flag.
  ColumnDefinition column = Col("Field Contents", 250, std::move(field));
  column.format = CellFormat::kFlagTexts;
  column.texts = {std::move(whenSet), std::move(whenClear)};
  return column;
}

ColumnDefinition Code(std::string field, std::vector<std::string> texts, std::string otherText = {}) {
  return Codes("Field Contents", 250, std::move(field), std::move(texts), std::move(otherText));
}

FileView ConfigView() {
  // Config has no required fields, and its blank required message is never needed.
  FileView v = Keyed(FileIndex::Config, "Config", "", {}, "Could not create Config.zdb record, rc = %u");
  v.singleRecord = true;
  // A single-record view shows one row for each field, not one column for each field, so its
  // columns are just the description and the contents.
  v.singleColumns = {Col("Field Description", 200, ""), Col("Field Contents", 250, "")};
  v.singleRows = {
      {"Add to Inventory", {Flag("addToInventory", "Add", "Overwrite")}},
      {"Allow Multiple Deliveries", {Flag("multipleDeliveries", "Yes", "No")}},
      {"Beginning Balance", {Flag("beginningBalance", "Yes", "No")}},
      {"Cash Discount Before Tax", {Flag("cashDiscountBeforeTax", "Before", "After")}},
      {"Communication",
       {Code("communicationMethod", {"Manual - USB", "Batch - Radio or Cell Modem"}, "Real Time - Radio or Cell Modem")}},
      {"Custom Features",
       {Code("customFeature",
             {"Standard", "Ridgeway Cooperative", "Corlan", "Halden-Pryce", "Net Price Option", "Verlund", "Quenby"},
             "Torvane")}},
      {"Login Required", {Code("loginMethod", {"Driver & Password", "Driver", "None"})}},
      {"Parse Address", {Flag("parseAddress", "Yes", "No")}},
      {"Price Protected",
       {Code("priceProtected",
             {"Nothing", "Scheduled Deliveries Only", "Unscheduled Deliveries Only",
              "Scheduled and Unscheduled Deliveries", "Miscellaneous Fees",
              "Scheduled Deliveries and Miscellaneous Fees", "Unscheduled Deliveries and Miscellaneous Fees",
              "All Pricing"})}},
      {"Pricing Changeable After Delivery", {Flag("pricingChangeable", "Yes", "No")}},
      {"Regulatory Compliance Charge", {Flag("complianceCharge", "Yes", "No")}},
      {"Shift Ticket Cumulative Totalizers", {Flag("totalizersByCalibration", "Print by TQR", "Print by Product")}},
      {"Simultaneous Deliveries", {Code("simultaneousDelivery", {"Not Allowed", "Separate Taxes", "Combine Taxes"})}},
      {"Volume Discount Before Tax", {Flag("volumeDiscountBeforeTax", "Before", "After")}},
  };
  // Only a new record goes through prepareNew; an edited Config keeps its stored format.
  v.prepareNew = NewConfig;
  return v;
}

FileView CustAcctView() {
  FileView v = Keyed(FileIndex::CustAcct, "CustAcct", "The CustAcct Account must not be left blank.",
                     {"accessNumber"}, "Could not create CustAcct record, rc = %u");
  v.columns = {Col("Access #", 85, "accessNumber"),
               Num("Balance", 75, "balance", "%.2f"),
               Num("Past Due", 75, "pastDue30", "%.2f"),
               Col("Delivery Type", 85, "deliveryType"),
               Num("Last Charge", 80, "lastCharge", "%.2f"),
               Num("Last Discount", 85, "lastDiscount", "%.2f"),
               Under(kRidgeway, Num("Payment Type", 85, "paymentType", "%u"))};
  return v;
}

FileView CustomerView() {
  FileView v = Keyed(FileIndex::Customer, "Customer", "The Customer Account must not be left blank.",
                     {"accessNumber"}, "Could not create Customer record, rc = %u");
  v.columns = {Col("Access #", 85, "accessNumber"),
               Col("Account", 85, "account"),
               Col("Print Name", 200, "printName"),
               Col("City", 85, "city"),
               Col("Search Name", 200, "searchName"),
               Col("Address 1", 200, "address1"),
               Col("Address 2", 200, "address2"),
               Col("State", 60, "state"),
               Col("Zip Code", 85, "zip"),
               Col("Phone", 85, "phone"),
               Col("Directions", 1400, "directions"),
               Under(kRidgeway, Num("Header", 60, "header", "%u")),
               Under(kRidgeway, Col("PO #", 155, "purchaseOrder")),
               Under(kRidgeway, Col("Reference #", 155, "referenceNumber")),
               Under(kHaldenPryce, Col("County", 200, "county")),
               Under(kHaldenPryce, Col("Work Order #", 100, "workOrder"))};
  return v;
}

FileView DispatchView() {
  FileView v = Keyed(FileIndex::Dispatch, "Dispatch", "The Dispatch Account and Tank # must not be left blank.",
                     {"accessNumber", "tankNumber"}, "Could not create Dispatch record, rc = %u");
  // Dispatch is listed and checked by key number 1, so ReadRow compares that key's bytes, and
  // switching to Dispatch turns sorting on.
  v.listKey = 1;
  v.sorting = FileView::Sorting::kOn;
  v.columns = {Col("Access #", 85, "accessNumber"),
               Col("Tank", 50, "tankNumber"),
               Col("Route", 50, "route"),
               Num("Sequence #", 75, "sequence", "%u"),
               Codes("Record Type", 75, "presetKind", {"No Preset", "Net Preset", "Gross Preset", "Price Preset"},
                     "No Preset"),
               Special("Preset", 85, "presetAmount", CellFormat::kPreset),
               Col("Reference", 75, "reference"),
               Col("Invoice", 70, "invoice"),
               Num("Unit Price", 65, "unitPrice", "%.4f"),
               Col("Tax Code", 65, "taxCode"),
               Under(kRidgeway, Num("Message", 55, "ticketMessage", "%u")),
               Under(kRidgeway, Col("Permit 1", 105, "permit1")),
               Under(kRidgeway, Col("Permit 2", 105, "permit2")),
               Under(kRidgeway, Num("Temp. Competitive Discount", 150, "temporaryCompetitive", "%.4f")),
               Under(kRidgeway, Num("Volume Discount", 95, "volumeDiscount", "%.4f")),
               Under(kRidgeway, Num("Other Discount", 90, "otherDiscount", "%.4f")),
               Under(kRidgeway, Num("Cash Discount", 85, "cashDiscount", "%.4f")),
               Under(kRidgeway, Num("Provincial Fuel Rebate / AFFDA", 170, "provincialRebate", "%.4f")),
               Under(kCorlan, Num("Surcharge Rate", 100, "surchargeRate", "%.4f")),
               Under(kHaldenPryce, Num("Flat Delivery Charge", 120, "flatDeliveryCharge", "%.2f")),
               Under(kHaldenPryce, Num("Per-Unit Delivery Charge", 140, "perUnitDeliveryCharge", "%.4f")),
               Under(kHaldenPryce, Col("Tank Size", 90, "tankSize")),
               Under(Features({4}), Num("Deviation Price", 90, "deviationPrice", "%.4f")),
               Under(Features({6}), Num("Discount Per Unit", 100, "discountPerUnit", "%.4f"))};
  // DispatchPreset runs as the record is saved and may refuse it.
  v.finish = DispatchPreset;
  return v;
}

FileView DriverView() {
  FileView v = Keyed(FileIndex::Driver, "Driver", "The Driver # must not be left blank.", {"driverNumber"},
                     "Could not create Driver record, rc = %u");
  v.columns = {Col("Driver Number", 85, "driverNumber"), Col("Driver Name", 180, "name"),
               Col("Password", 85, "password"), Num("Language", 85, "language", "%u"),
               Num("Price Protection", 90, "priceProtection", "%u")};
  return v;
}

const std::vector<std::string> kProductTypes = {"Ammonia", "Aviation", "Distillate", "Gasoline",
                                                "Methanol", "LPG",      "Lube Oil",   "None"};

FileView FuelTypeView() {
  FileView v = Keyed(FileIndex::FuelType, "FuelType", "The Fuel Type Name must not be left blank.", {"name"},
                     "Could not create FuelLoc record, rc = %u");
  v.columns = {Num("Code", 85, "code", "%u"),
               Col("Fuel Type Name", 95, "name"),
               Codes("TQR Product Type", 105, "productType", kProductTypes),
               Num("# of Deliveries", 80, "deliveries", "%u"),
               Vol("Gross Quantity", 85, "grossQuantity"),
               Vol("Net Quantity", 85, "netQuantity"),
               Vol("Inventory", 85, "inventory")};
  // The decimals rule is checked when a fuel type is saved.
  v.check = FuelTypeDecimals;
  return v;
}

FileView MiscTranView() {
  FileView v = Keyed(FileIndex::MiscTran, "MiscTran", "The Miscellaneous Transaction Name and Code must not be left blank.",
                     {"name", "code"}, "Could not create MiscTran record, rc = %u");
  // MiscTran is listed and checked by key number 1.
  v.listKey = 1;
  v.columns = {Col("Code", 85, "code"), Col("Misc. Trans. Name", 170, "name"), Num("Charge", 85, "charge", "%.2f"),
               Col("Tax Code", 85, "taxCode"), Num("Unit Price", 85, "unitPrice", "%.4f")};
  return v;
}

FileView ProductView() {
  FileView v = Keyed(FileIndex::Product, "Product", "The Product Code must not be left blank.", {"code"},
                     "Could not create Product record, rc = %u");
  v.columns = {Col("Product Code", 85, "code"),
               Col("Description", 100, "description"),
               WithMap(MapRule::kMapOff, Num("Fuel Type Code", 100, "fuelType", "%u")),
               WithMap(MapRule::kMapOn, Special("TQR - Calibration", 100, "fuelType", CellFormat::kCalibration)),
               Num("Unit Price", 70, "unitPrice", "%.4f"),
               Col("Tax Code", 85, "taxCode"),
               Codes("Aux 1", 140, "auxiliaryOutput1", {"On During Delivery", "Off", "On", "Monitor Flow Rate"}),
               Codes("Aux 2", 140, "auxiliaryOutput2", {"Flow Direction", "On During Delivery", "Off", "On"}),
               Under(kCorlan, Special("Tank Full Prompt", 100, "tankFullPrompt", CellFormat::kYesWhenOne))};
  return v;
}

FileView SysDefsView() {
  FileView v = Keyed(FileIndex::SysDefs, "SysDefs", "", {}, "Could not create SysDefs record, rc = %u");
  v.singleRecord = true;
  // Sorting is turned off so the rows keep the order built below.
  v.sorting = FileView::Sorting::kOff;
  v.singleColumns = {Col("Field Description", 130, ""), Col("Field Contents", 200, "")};
  for (int line = 2; line <= 7; ++line) v.singleColumns.push_back(Col(Numbered("Line %d", line), 200, ""));
  const std::pair<const char*, const char*> base[] = {
      {"Base Name", "baseName"}, {"Base Address 1", "baseAddress1"}, {"Base Address 2", "baseAddress2"},
      {"Base City", "baseCity"}, {"Base State", "baseState"},         {"Base Zip", "baseZip"},
      {"Base Phone", "basePhone"}};
  // The rows are 7 base fields, 6 footers, 9 headers of 7 lines and 3 messages of 3 lines, plus
  // the RAM card ID, which makes 26 rows.
  for (const auto& [description, field] : base) v.singleRows.push_back({description, {Col("", 0, field)}});
  for (int f = 1; f <= 6; ++f) v.singleRows.push_back({Numbered("Footer Line %d", f), {Col("", 0, Numbered("footer%d", f))}});
  for (int h = 1; h <= 9; ++h) {
    SingleRow row{Numbered("Header %d Lines", h), {}};
    // The field names join the two parts, for example "header3Line5".
    for (int l = 1; l <= 7; ++l) row.cells.push_back(Col("", 0, Numbered("header%d", h) + Numbered("Line%d", l)));
    v.singleRows.push_back(row);
  }
  for (int m = 1; m <= 3; ++m) {
    SingleRow row{Numbered("Message %d Lines", m), {}};
    for (int l = 1; l <= 3; ++l) row.cells.push_back(Col("", 0, Numbered("message%d", m) + Numbered("Line%d", l)));
    v.singleRows.push_back(row);
  }
  v.singleRows.push_back({"RAM Card ID", {Col("", 0, "ramCardId")}});
  return v;
}

FileView TankView() {
  FileView v = Keyed(FileIndex::Tank, "Tank", "The Account and Tank Number must not be left blank.",
                     {"accessNumber", "tankNumber"}, "Could not create Tank record, rc = %u");
  v.sorting = FileView::Sorting::kOn;
  ColumnDefinition remarks1 = Under(kCorlan, Col("Remarks Line 1", 280, "remarks1"));
  ColumnDefinition remarks2 = Under(kCorlan, Col("Remarks Line 2", 280, "remarks2"));
  ColumnDefinition message = Under(kCorlan, Col("Dispatch Message", 470, "dispatchMessage"));
  // These columns are capped at 24 characters for the remarks and 40 for the dispatch message.
  remarks1.mostCharacters = remarks2.mostCharacters = 24;
  message.mostCharacters = 40;
  v.columns = {Col("Access #", 85, "accessNumber"),
               Col("Tank #", 50, "tankNumber"),
               Col("Product", 75, "productCode"),
               Col("Cash Discount", 85, "cashDiscountCode"),
               Num("Misc. Charge", 85, "miscellaneousCharge", "%.2f"),
               Col("Misc. Trans. Code", 100, "miscTransactionCode"),
               Vol("Tank Size", 65, "tankSize"),
               Col("Tax Code", 65, "taxCode"),
               Col("Volume Discount", 100, "volumeDiscountCode"),
               Under(schema::AllFeaturesBut({2}), Col("Directions", 1400, "directions")),
               remarks1,
               remarks2,
               message,
               Under(kRidgeway, Num("Kilometers", 80, "kilometers", "%.1f")),
               Under(kRidgeway, Col("Location", 60, "location")),
               Under(kHaldenPryce, Col("Reference", 140, "tankReference")),
               // The label's column follows the label's own feature set.
               Under(schema::AllFeaturesBut({2, 3}), Col("Misc. Charge Label", 150, "chargeLabel"))};
  // TankCopies runs on every save, both new and edited.
  v.finish = TankCopies;
  return v;
}

FileView TaxView() {
  FileView v = Keyed(FileIndex::Tax, "Tax", "The Tax Reference must not be left blank.", {"reference"},
                     "Could not create Tax record, rc = %u");
  v.columns = {Col("Tax Reference", 85, "reference"), Col("Label", 125, "label"), Num("Rate", 85, "rate", "%.4f"),
               Codes("Type", 85, "type", {"Percent", "Per Unit", "Surcharge", "Tax on Tax"}),
               Special("Tax on Tax", 150, "taxOnTaxMask", CellFormat::kTaxOnTax)};
  // Tax uses its own delete prompts instead of the defaults set by Keyed.
  v.deletePromptOne = MessageFormat(Msg::AskDeleteOneTax);
  v.deletePromptMany = MessageFormat(Msg::AskDeleteManyTax);
  v.finish = TaxMask;
  v.enabled = TaxBoxesFollowType;
  return v;
}

FileView TaxCodeView() {
  FileView v = Keyed(FileIndex::TaxCode, "TaxCode", "The Tax Code Code must not be left blank.", {"code"},
                     "Could not create Tax Code record, rc = %u");
  v.columns.push_back(Col("Tax Code", 85, "code"));
  // Twenty references follow the code, giving 21 columns.
  for (int k = 1; k <= 20; ++k) v.columns.push_back(Col(Numbered("Reference %d", k), 85, Numbered("reference%d", k)));
  return v;
}

FileView VolumeView() {
  FileView v = Keyed(FileIndex::Volume, "Volume", "The Volume Code must not be left blank.", {"code"},
                     "Could not create Volume record, rc = %u");
  v.columns.push_back(Col("Volume Code", 85, "code"));
  // Three tiers follow the code, each a qualifying quantity and a price per unit, giving 7
  // columns.
  for (int k = 1; k <= 3; ++k) {
    v.columns.push_back(Vol(Numbered("Qualifying Quantity %d", k), 115, Numbered("quantity%d", k)));
    v.columns.push_back(Num(Numbered("Per Unit %d", k), 70, Numbered("perUnit%d", k), "%.4f"));
  }
  v.check = VolumeDecimals;
  return v;
}

}  // namespace

const std::vector<FileView>& AllViews() {
  // The table is built once, on the first call, as a function-local static. It is never changed
  // afterwards, so pointers into it stay valid for the rest of the program.
  static const std::vector<FileView> views = {CashView(),    ConfigView(),  CustAcctView(), CustomerView(), DispatchView(),
                                              DriverView(),  FuelTypeView(), MiscTranView(), ProductView(),  SysDefsView(),
                                              TankView(),    TaxView(),      TaxCodeView(),  VolumeView()};
  return views;
}

const FileView* ViewOf(FileIndex file) {
  // A linear search over the fourteen views. A FileIndex with no view gives nullptr, which
  // FileManager reports as having no list and as not editable.
  for (const FileView& view : AllViews()) {
    if (view.file == file) return &view;
  }
  return nullptr;
}

}  // namespace trk::office::files
