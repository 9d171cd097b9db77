// The field table of the ticket layout and the record dialogs' field type lists.
#include "office/ticket/field_table.h"

#include <array>

#include "schema/ticket_layout.h"

namespace trk::office::ticket {
namespace {

using schema::kSectionAddendum;
using schema::kSectionHeader;
using schema::kSectionMiscellaneous;
using schema::kSectionTrailer;
using schema::kSectionWillCall;

// The placeholder masks: runs of X where the register prints data.
constexpr std::string_view kX5 = "XXXXX";
// Each kXn is a run of exactly n placeholder characters, named by its length so that a table entry
// can pair a mask with its data width; kX5 above starts the series.
constexpr std::string_view kX6 = "XXXXXX";
constexpr std::string_view kX7 = "XXXXXXX";
constexpr std::string_view kX8 = "XXXXXXXX";
constexpr std::string_view kX9 = "XXXXXXXXX";
constexpr std::string_view kX10 = "XXXXXXXXXX";
constexpr std::string_view kX12 = "XXXXXXXXXXXX";
constexpr std::string_view kX16 = "XXXXXXXXXXXXXXXX";
constexpr std::string_view kX19 = "XXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kX24 = "XXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kX25 = "XXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kX27 = "XXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kX28 = "XXXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kX35 = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
constexpr std::string_view kX40 = "XXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXXX";
// The fixed-pattern masks count their separators in their length: kDate and kTime are 8 characters
// each, which matches the width 8 given to date and time fields such as 11, 12 and 28.
constexpr std::string_view kDate = "XX/XX/XX";
constexpr std::string_view kTime = "XX:XX:XX";
constexpr std::string_view kAmount = "XXXXXX.XX";
constexpr std::string_view kPrice = "XXXX.XXXX";
// This mask is 20 characters long, as the assert below checks, which equals the data width of
// field 65.
constexpr std::string_view kRateAndAmount = "XXXX.XXXX $XXXXXX.XX";
// This mask is 14 characters including its dashes, the same as the width 14 of the phone fields 87
// to 89.
constexpr std::string_view kPhone = "X-XXX-XXX-XXXX";

// Each name promises its length, so these asserts fail the build if a run is retyped with one X
// too many or too few; of the fixed-pattern masks, only kRateAndAmount is checked.
static_assert(kX5.size() == 5 && kX6.size() == 6 && kX7.size() == 7 && kX8.size() == 8 && kX9.size() == 9);
static_assert(kX10.size() == 10 && kX12.size() == 12 && kX16.size() == 16 && kX19.size() == 19);
static_assert(kX24.size() == 24 && kX25.size() == 25 && kX27.size() == 27 && kX28.size() == 28);
static_assert(kX35.size() == 35 && kX40.size() == 40 && kRateAndAmount.size() == 20);

// These helpers fill TicketField in declaration order: listText, dataWidth, defaultLabel, then
// rule, and the later members keep their defaults (When::Always, no feature bits, an empty special
// rule, zero block lines). The LabelOnly rule prints the record's label and carries no mask.
constexpr TicketField LabelOnly(std::string_view list, int width, std::string_view label) {
  return {list, width, label, {Compose::LabelOnly, {}}};
}
// MaskOnly proposes no default label, so the preview prints the mask alone.
constexpr TicketField MaskOnly(std::string_view list, int width, std::string_view mask) {
  return {list, width, {}, {Compose::Mask, mask}};
}
// Labelled is the common case: the dialog proposes the default label, and the preview prints the
// label followed by the mask. An empty default label, as in field 8, still uses this rule.
constexpr TicketField Labelled(std::string_view list, int width, std::string_view label, std::string_view mask) {
  return {list, width, label, {Compose::LabelAndMask, mask}};
}
// Silent keeps a default label, but its rule composes nothing. The field therefore appears in the
// preview only when a When condition swaps in a special rule, as for fields 76 to 78 and 98, and
// field 40 has no such condition.
constexpr TicketField Silent(std::string_view list, int width, std::string_view label) {
  return {list, width, label, {Compose::Nothing, {}}};
}
// A block takes the full width of 35 and has no default label. Its `line` becomes the rule's mask,
// and `lines` is stored as blockLines, the number of lines the block counts inside a sideways
// region; for example, the tax lines of field 3 count 9.
constexpr TicketField Block(std::string_view list, std::string_view line, int lines) {
  return {list, 35, {}, {Compose::Block, line}, When::Always, 0, {}, lines};
}
// A region marker has width 0 and no mask; only its compose value says whether it opens or closes
// a sideways region.
constexpr TicketField Region(std::string_view list, Compose compose) { return {list, 0, {}, {compose, {}}}; }

// Sets bit f for each feature f, so Bits({1, 2}) is 0b110, which is 6. Features must be 0 to 7 to
// land inside the byte, and RuleFor tests the same bit positions.
constexpr uint8_t Bits(std::initializer_list<int> features) {
  uint8_t bits = 0;
  for (int feature : features) bits |= static_cast<uint8_t>(1u << feature);
  return bits;
}
// Under the given custom features the field shows its label and another mask.
constexpr TicketField UnderFeatures(TicketField field, uint8_t features, std::string_view mask) {
  // Replacing the default When::Always makes RuleFor consult `features`; every other custom
  // feature keeps the field's original `rule`.
  field.when = When::Features;
  field.features = features;
  // The special rule always prints the label, even when the field came from Silent and its own
  // rule prints nothing, as with field 98.
  field.special = {Compose::LabelAndMask, mask};
  return field;
}
// Works like UnderFeatures but is keyed on the weight-calculation flag alone; `features` stays 0
// and RuleFor never reads it for these fields.
constexpr TicketField WithWeights(TicketField field, std::string_view mask) {
  field.when = When::WeightCalculations;
  field.special = {Compose::LabelAndMask, mask};
  return field;
}

constexpr std::array<TicketField, schema::kLastTicketFieldId + 1> kFields = {{
    /* 0 */ LabelOnly("", 0, " "),
    /* 1 */ Block("<< SysDefs Base Address Lines >>", "***    SYSDEFS BASE ADDRESS     ***", 5),
    /* 2 */ Block("<< SysDefs Footer Lines >>", "***        SYSDEFS FOOTER       ***", 6),
    /* 3 */ Block("<< Tax Lines >>", "***            TAXES            ***", 9),
    /* 4 */ Block("<< Miscellaneous Fees Lines >>", "***     MISCELLANEOUS FEES      ***", 3),
    /* 5 */ MaskOnly("<< Customer Name >>", 35, kX35),
    /* 6 */ MaskOnly("<< Customer Address 1 >>", 35, kX35),
    /* 7 */ MaskOnly("<< Customer Address 2 >>", 35, kX35),
    /* 8 */ Labelled("<< Customer City >>", 19, "", kX19),
    /* 9 */ Labelled("<< Customer State >>", 2, ", ", "XX"),
    /* 10 */ Labelled("<< Customer Zip Code >>", 10, " ", kX10),
    /* 11 */ Labelled("<< Delivery Start Date >>", 8, "DATE", kDate),
    /* 12 */ Labelled("<< Delivery Start Time >>", 8, " ", kTime),
    /* 13 */ Labelled("<< Access # - Scheduled >>", 12, "ACCESS # - SCHEDULED", kX12),
    /* 14 */ Labelled("<< Ticket # >>", 9, "TICKET # ", kX9),
    /* 15 */ UnderFeatures(Labelled("<< Driver # >>", 10, "DRIVER # ", kX10), Bits({1}), kX5),
    /* 16 */ UnderFeatures(Labelled("<< Truck # >>", 10, "", kX10), Bits({1, 2}), kX5),
    /* 17 */ Labelled("<< Sale # >>", 9, "SALE # ", kX9),
    /* 18 */ Labelled("<< Tank # >>", 12, "TANK ", kX12),
    /* 19 */ Labelled("<< Product Code >>", 8, "PRODUCT ", kX8),
    /* 20 */ MaskOnly("<< Product Description >>", 35, kX35),
    /* 21 */ UnderFeatures(Labelled("<< Unit Price >>", 9, "PRICE/GALLON $", kPrice), Bits({1}), kRateAndAmount),
    /* 22 */ Labelled("<< Volume Discount >>", 9, "VOLUME DISCOUNT $", kAmount),
    /* 23 */ Labelled("<< Subtotal >>", 9, "SUBTOTAL $", kAmount),
    /* 24 */ Labelled("<< Total Tax >>", 9, "TAX THIS DELIVERY $", kAmount),
    /* 25 */ Labelled("<< Today's Charge >>", 9, "PRICE INCLUDING TAX $", kAmount),
    /* 26 */ Labelled("<< Beginning Balance >>", 9, "BEGINNING BALANCE $", kAmount),
    /* 27 */ Labelled("<< Grand Total Due >>", 9, "GRAND TOTAL DUE $", kAmount),
    /* 28 */ Labelled("<< Cash Discount Date >>", 8, "IF PAID BY ", kDate),
    /* 29 */ Labelled("<< Cash Discounts >>", 9, "", kAmount),
    /* 30 */ Labelled("<< Percent Full >>", 5, "PERCENT FULL ", "XXX"),
    /* 31 */ UnderFeatures(Labelled("<< End Use Code >>", 10, "END USE CODE ", kX10), Bits({2}), kX8),
    /* 32 */ Labelled("<< Payment Received >>", 9, "PAYMENT RECEIVED $", kAmount),
    /* 33 */ Labelled("<< Check # >>", 10, "CHECK # ", kX10),
    /* 34 */ Labelled("<< Check Amount Received >>", 9, "PAYMENT RECEIVED $", kAmount),
    /* 35 */ Labelled("<< Payment Type >>", 1, "CASH-1 CHECK-2 CREDIT-3 ", "X"),
    /* 36 */ Labelled("<< Balance Due >>", 9, "BALANCE DUE $", kAmount),
    /* 37 */ Labelled("<< Credit Balance >>", 9, "CREDIT BALANCE $", kAmount),
    /* 38 */ Labelled("<< Miscellaneous Transaction # >>", 9, "MISC. TRAN. # ", kX9),
    /* 39 */ Labelled("<< Misc. Tran. Total Charge >>", 9, "TOTAL CHARGE $", kAmount),
    /* 40 */ Silent("<< Duplicate Ticket Message >>", 35, "* DUPLICATE TICKET *"),
    /* 41 */ Labelled("<< Access # - Unscheduled >>", 12, "ACCESS # - UNSCHEDULED", kX12),
    /* 42 */ UnderFeatures(Labelled("<< Customer Account # >>", 16, "ACCOUNT # ", kX8), Bits({3}), kX16),
    /* 43 */ Labelled("<< Driver Name >>", 28, "DRIVER ", kX28),
    /* 44 */ UnderFeatures(Labelled("<< Meter # >>", 10, "METER # ", kX10), Bits({1, 2}), kX5),
    /* 45 */ Labelled("<< Credit Card Payment ID >>", 25, "CARD # ", kX25),
    /* 46 */ Labelled("<< Credit Card Authorization >>", 16, "AUTH CODE ", kX16),
    /* 47 */ Labelled("<< Credit Card Type >>", 16, "CARD ", kX16),
    /* 48 */ Block("<< Ticket Message >>", "***       SYSDEFS MESSAGE       ***", 3),
    /* 49 */ Block("<< Ticket Header >>", "***        SYSDEFS HEADER       ***", 7),
    /* 50 */ Labelled("<< Customer PO >>", 24, "CUSTOMER PO", kX24),
    /* 51 */ Labelled("<< Customer Reference # >>", 8, "CUSTOMER REFERENCE #", kX8),
    /* 52 */ Labelled("<< Kilometers >>", 7, "KILOMETERS", kX7),
    /* 53 */ Labelled("<< Location # >>", 3, "LOCATION #", "XXX"),
    /* 54 */ Labelled("<< Permit 1 # >>", 10, "PERMIT #", kX10),
    /* 55 */ Labelled("<< Permit 2 # >>", 10, "PERMIT #", kX10),
    /* 56 */ Labelled("<< Temp. Competitive Discount Rate >>", 9, "COMPET DISC", kRateAndAmount),
    /* 57 */ Labelled("<< Volume Discount Rate >>", 9, "VOLUME DISC", kRateAndAmount),
    /* 58 */ Labelled("<< Other Discount Rate >>", 9, "OTHER DISC", kRateAndAmount),
    /* 59 */ Labelled("<< Cash Discount Rate >>", 9, "CASH DISC", kRateAndAmount),
    /* 60 */ Labelled("<< Provincial Fuel Rebate / AFFDA >>", 9, "AFFDA", kRateAndAmount),
    /* 61 */ Labelled("<< Miscellaneous Transaction Code >>", 8, "MISCELLANEOUS CODE", kX8),
    /* 62 */ Labelled("<< Remarks Line 1 >>", 35, "", kX24),
    /* 63 */ Labelled("<< Remarks Line 2 >>", 35, "", kX24),
    /* 64 */ MaskOnly("<< Dispatch Record Message >>", 40, kX40),
    /* 65 */ Labelled("<< Surcharge >>", 20, "SURCHARGE $/L", kRateAndAmount),
    /* 66 */ Labelled("<< Total GST >>", 9, "* TOTAL GST * $", kAmount),
    /* 67 */ Labelled("<< Cash Discount Difference >>", 9, "DISCOUNT AMOUNT $", kAmount),
    /* 68 */ Labelled("<< Customer County >>", 24, "", kX24),
    /* 69 */ Labelled("<< Tank Reference >>", 10, "TANK #:", kX10),
    /* 70 */ Labelled("<< Tank Size >>", 8, "TANK SIZE:", kX8),
    /* 71 */ Labelled("<< Work Order # >>", 8, "W/O #:", kX8),
    /* 72 */ Labelled("<< Delivery Charge >>", 9, "DELV CHRG $", kAmount),
    /* 73 */ Labelled("<< Deviation Price >>", 9, "NET PRICE/GALLON $", kPrice),
    /* 74 */ Labelled("<< Customer Discount >>", 9, "CUSTOMER DISCOUNT $", kPrice),
    /* 75 */ Labelled("<< Device Name >>", 16, "DEVICE NAME", kX16),
    /* 76 */ WithWeights(Silent("<< Density >>", 8, "DENSITY"), "XXXX.XXX"),
    /* 77 */ WithWeights(Silent("<< Weight >>", 11, "WEIGHT KG"), "XXXXXXXXX.X"),
    /* 78 */ WithWeights(Silent("<< Weight Divided by 1000 >>", 11, "WEIGHT MT"), "XXXXXXX.XXX"),
    /* 79 */ Labelled("<< Temperature >>", 8, "TEMP. THIS DELIVERY", "XXX.X *X"),
    /* 80 */ Region("<< Start Sideways Printing >>", Compose::StartSideways),
    /* 81 */ Region("<< End Sideways Printing >>", Compose::EndSideways),
    /* 82 */ MaskOnly("<< Mail To Address 1 >>", 35, kX35),
    /* 83 */ MaskOnly("<< Mail To Address 2 >>", 35, kX35),
    /* 84 */ Labelled("<< Mail To City >>", 19, "", kX19),
    /* 85 */ Labelled("<< Mail To Province / County / State >>", 10, ", ", kX10),
    /* 86 */ Labelled("<< Mail To Zip Code >>", 10, ", ", kX10),
    /* 87 */ Labelled("<< Cell Phone # >>", 14, "", kPhone),
    /* 88 */ Labelled("<< Home Phone # >>", 14, "", kPhone),
    /* 89 */ Labelled("<< Work Phone # >>", 14, "", kPhone),
    /* 90 */ Labelled("<< Tank Capacity >>", 6, "", kX6),
    /* 91 */ MaskOnly("<< Will Call Instruction 1 >>", 35, kX35),
    /* 92 */ MaskOnly("<< Will Call Instruction 2 >>", 35, kX35),
    /* 93 */ MaskOnly("<< Will Call Instruction 3 >>", 35, kX35),
    /* 94 */ MaskOnly("<< Will Call Instruction 4 >>", 35, kX35),
    /* 95 */ Labelled("<< Tank Location >>", 27, "", kX27),
    /* 96 */ MaskOnly("<< Will Call Product >>", 35, kX35),
    /* 97 */ Labelled("<< Discounted Price >>", 9, "DISCOUNTED PRICE/GALLON $", kPrice),
    /* 98 */ UnderFeatures(Silent("<< Begin Percent Full >>", 3, "BEGIN PERCENT FULL"), Bits({7}), "XXX"),
}};

// Sections as bits: the section codes are single bits already.
constexpr uint8_t H = kSectionHeader, T = kSectionTrailer, A = kSectionAddendum, M = kSectionMiscellaneous,
                  W = kSectionWillCall;

// One entry of a record dialog's field type list. Unlike TicketField::features, which is a bit
// mask, `feature` is a single custom feature number compared for equality, so a row belongs to at
// most one feature.
struct FieldTypeRow {
  uint16_t fieldId;
  // This is a combination of the H, T, A, M and W bits, and the row is offered in each section
  // whose bit is set.
  uint8_t sections;
  uint8_t feature;  // 0: offered under every custom feature
  // Where an ID has two rows, as 6, 42 and 61 do, their section bits never overlap, so any one
  // section lists that ID once, with its own wording.
  std::string_view text;
};

// Several rows for one ID where the sections word an entry differently.
constexpr FieldTypeRow kFieldTypes[] = {
    {0, H | T | A | M | W, 0, "Generic Label"},
    {1, H | T | A | M, 0, "SysDefs Base Address Lines"},
    {2, H | T | A | M, 0, "SysDefs Footer Lines"},
    {3, T | A, 0, "Delivery Tax Lines"},
    {4, H | T | A | M, 0, "Misc. Trans. Lines"},
    {5, H | T | A | M | W, 0, "Customer Name"},
    {6, H | T | A | M, 0, "Customer Address 1"},
    {6, W, 0, "Deliver To Address"},
    {7, H | T | A | M, 0, "Customer Address 2"},
    {8, H | T | A | M, 0, "Customer City"},
    {9, H | T | A | M, 0, "Customer State"},
    {10, H | T | A | M, 0, "Customer Zip"},
    {11, H | T | A | M, 0, "Delivery Start Date"},
    {12, H | T | A | M, 0, "Delivery Start Time"},
    {13, H | T | A | M | W, 0, "Access # - Scheduled"},
    {14, H | T | A | M, 0, "Ticket #"},
    {15, H | T | A | M, 0, "Driver #"},
    {16, H | T | A | M, 0, "Truck #"},
    {17, H | T | A, 0, "Sale #"},
    {18, T | A, 0, "Tank #"},
    {19, T | A, 0, "Product Code"},
    {20, T | A, 0, "Product Description"},
    {21, T | A, 0, "Unit Price"},
    {22, T | A, 0, "Volume Discount"},
    {23, T | A, 0, "Subtotal"},
    {24, T | A, 0, "Total Tax this Delivery"},
    {25, T | A, 0, "Today's Charge"},
    {26, H | T | A | M, 0, "Previous Balance"},
    {27, T | A, 0, "Grand Total Due"},
    {28, T | A, 0, "Cash Discount Date"},
    {29, T | A, 0, "Cash Discount Amount"},
    {30, A, 0, "Percent Full"},
    {31, H | A, 0, "End Use Code"},
    {32, A, 0, "Cash Received"},
    {33, A, 0, "Check #"},
    {34, A, 0, "Check Received"},
    {35, A, 0, "Payment Type"},
    {36, A, 0, "Balance Due"},
    {37, A, 0, "Credit Balance"},
    {38, M, 0, "Misc. Tran. #"},
    {39, M, 0, "Misc. Tran. Total Charge"},
    {41, H | T | A | M | W, 0, "Access # - Unscheduled"},
    {42, H | T | M, 0, "Account #"},
    {42, A, 0, "Customer Account #"},
    {43, H | T | A | M, 0, "Driver Name"},
    {44, H | T | A, 0, "Meter ID"},
    {45, A | M, 0, "Credit Card Payment ID"},
    {46, A | M, 0, "Credit Card Auth. Code"},
    {47, A | M, 0, "Credit Card Type"},
    {48, H | T | A | M, 0, "Message"},
    {49, H | T | A | M, 0, "Header"},
    {50, H | T | A | M, 1, "Customer PO"},
    {51, H | T | A | M, 1, "Customer Reference"},
    {52, H | T | A | M, 1, "Kilometers"},
    {53, H | T | A | M, 1, "Location"},
    {54, H | T | A | M, 1, "Permit 1"},
    {55, H | T | A | M, 1, "Permit 2"},
    {56, T | A, 1, "Temp. Competitive Discount Rate"},
    {57, T | A, 1, "Volume Discount Rate"},
    {58, T | A, 1, "Other Discount Rate"},
    {59, T | A, 1, "Cash Discount Rate"},
    {60, T | A, 1, "Provincial Fuel Rebate / AFFDA"},
    {61, H, 0, "Misc. Trans. Code"},
    {61, T | A | M, 0, "Misc. Tran. Code"},
    {62, H | T | A | M, 2, "Remarks Line 1"},
    {63, H | T | A | M, 2, "Remarks Line 2"},
    {64, H | T | A | M, 2, "Dispatch Record Message"},
    {65, T | A, 2, "Surcharge"},
    {66, T | A, 2, "Total GST"},
    {67, T | A, 3, "Cash Discount Difference"},
    {68, H | T | A | M, 3, "Customer County"},
    {69, H | T | A | M, 3, "Tank Reference"},
    {70, H | T | A | M, 3, "Tank Size"},
    {71, H | T | A | M, 3, "Work Order"},
    {72, T | A, 3, "Delivery Charge"},
    {73, T | A, 4, "Deviation Price"},
    {74, T | A, 4, "Customer Discount"},
    {75, H | T | A, 0, "Device Name"},
    {76, T | A, 0, "Density"},
    {77, T | A, 0, "Weight"},
    {78, T | A, 0, "Weight Div 1000"},
    {79, T | A, 0, "Temperature"},
    {80, H | T | A | M | W, 0, "Begin Sideways Printing"},
    {81, H | T | A | M | W, 0, "End Sideways Printing"},
    {82, W, 0, "Mail To Address 1"},
    {83, W, 0, "Mail To Address 2"},
    {84, W, 0, "Mail To City"},
    {85, W, 0, "Mail To Province / County / State"},
    {86, W, 0, "Mail To Zip Code"},
    {87, W, 0, "Cell Phone Number"},
    {88, W, 0, "Home Phone Number"},
    {89, W, 0, "Work Phone Number"},
    {90, W, 0, "Tank Capacity"},
    {91, W, 0, "Instruction 1"},
    {92, W, 0, "Instruction 2"},
    {93, W, 0, "Instruction 3"},
    {94, W, 0, "Instruction 4"},
    {95, W, 0, "Tank Location"},
    {96, W, 0, "Product Description"},
    {97, T | A, 0, "Discount Price"},
    {98, A, 7, "Begin Percent Full"},
};

}  // namespace

// IDs past the end of the table give null. Any other pointer refers to the static table and stays
// valid for the life of the program.
const TicketField* FieldOf(uint16_t fieldId) { return fieldId < kFields.size() ? &kFields[fieldId] : nullptr; }

// Chooses between the field's default rule and its special rule. For example, field 16 has
// features 6 (bits 1 and 2): with customFeature 2, (6 >> 2) & 1 is 1 and the preview uses the
// five-X mask, while feature 3 gives 0 and keeps the ten-X mask.
PreviewRule RuleFor(const TicketField& field, const LayoutConfig& config) {
  switch (field.when) {
    case When::Always:
      return field.rule;
    case When::Features:
      // The < 8 test keeps the shift within the byte's bits, so feature numbers 8 and above always
      // fall back to `rule`. Because && binds tighter than ?:, both tests together decide the
      // choice.
      return config.customFeature < 8 && (field.features >> config.customFeature) & 1 ? field.special : field.rule;
    case When::WeightCalculations:
      return config.weightCalculations ? field.special : field.rule;
  }
  // This is reached only if `when` holds a value outside the three enumerators, and such a field
  // gets its default rule.
  return field.rule;
}

// A label gets whatever the data leaves of a ticket line. With a line width of 35, field 14 (width
// 9) allows a 26-character label, while field 64's width of 40 would go negative and is clamped to
// 0.
int MaximumLabelLength(uint16_t fieldId) {
  const TicketField* field = FieldOf(fieldId);
  // An unknown ID counts as width 0, so its label may take the whole line.
  const int width = field ? field->dataWidth : 0;
  return width < schema::kTicketLineWidth ? schema::kTicketLineWidth - width : 0;
}

// Walks kFieldTypes in order, so the result keeps the table's ascending field IDs. `section` is
// tested by bit overlap, so a mask naming several sections lists the union of their rows.
std::vector<FieldType> FieldTypesFor(uint8_t section, uint8_t customFeature) {
  std::vector<FieldType> types;
  for (const FieldTypeRow& row : kFieldTypes) {
    if ((row.sections & section) == 0) continue;
    // A row with feature 0 shows under every custom feature, and any other row shows only under
    // exactly its own number. For example, section A offers 50 to 60 under feature 1 but 62 to 66
    // under feature 2. ID 40 has no row, so no list offers it.
    if (row.feature != 0 && row.feature != customFeature) continue;
    types.push_back({row.fieldId, row.text});
  }
  return types;
}

}  // namespace trk::office::ticket
