// The sample ticket layout, one row per printed field.
#include "office/ticket/sample_layout.h"

#include <string_view>

#include "okv/okv.h"
#include "schema/records.h"

namespace trk::office::ticket {
namespace {

using schema::kSectionAddendum;
using schema::kSectionHeader;
using schema::kSectionMiscellaneous;
using schema::kSectionTrailer;
using schema::kSectionWillCall;

// One printed field of the sample. `continues` defaults to false, so a row without kContinues ends
// its line.
struct SampleField {
  uint8_t section;
  uint16_t fieldId;
  std::string_view label;
  bool continues = false;  // the next field goes on the same line
};

// Passed as the fourth initialiser of a SampleField, so the table reads as "continues" rather than
// a bare true.
constexpr bool kContinues = true;

// Sections in key order: addendum 1, trailer 2, header 4, miscellaneous 8, will call 16.
constexpr SampleField kSample[] = {
    {kSectionAddendum, 30, "PERCENT FULL "},
    {kSectionAddendum, 0, ""},
    {kSectionAddendum, 32, "PAYMENT RECEIVED $"},
    {kSectionAddendum, 33, "CHECK # "},
    {kSectionAddendum, 35, "CASH-1 CHECK-2 CREDIT-3 "},
    {kSectionAddendum, 36, "BALANCE DUE $"},
    {kSectionAddendum, 0, ""},
    {kSectionAddendum, 48, ""},
    {kSectionAddendum, 0, "   THANK YOU FOR YOUR BUSINESS"},

    {kSectionTrailer, 18, "TANK "},
    {kSectionTrailer, 19, "PRODUCT "},
    {kSectionTrailer, 20, ""},
    {kSectionTrailer, 80, ""},
    {kSectionTrailer, 0, "METER READINGS"},
    {kSectionTrailer, 44, "METER # "},
    {kSectionTrailer, 0, "START    ________"},
    {kSectionTrailer, 0, "END      ________"},
    {kSectionTrailer, 79, "TEMP. THIS DELIVERY"},
    {kSectionTrailer, 81, ""},
    {kSectionTrailer, 21, "PRICE/GALLON $"},
    {kSectionTrailer, 22, "VOLUME DISCOUNT $"},
    {kSectionTrailer, 23, "SUBTOTAL $"},
    {kSectionTrailer, 3, ""},
    {kSectionTrailer, 24, "TAX THIS DELIVERY $"},
    {kSectionTrailer, 25, "PRICE INCLUDING TAX $"},
    {kSectionTrailer, 26, "BEGINNING BALANCE $"},
    {kSectionTrailer, 27, "GRAND TOTAL DUE $"},
    {kSectionTrailer, 28, "IF PAID BY "},
    {kSectionTrailer, 29, "CASH DISCOUNT $"},
    {kSectionTrailer, 2, ""},

    {kSectionHeader, 49, ""},
    {kSectionHeader, 11, "DATE ", kContinues},
    {kSectionHeader, 12, "  TIME "},
    {kSectionHeader, 14, "TICKET # ", kContinues},
    {kSectionHeader, 17, " SALE # "},
    {kSectionHeader, 15, "DRIVER # "},
    {kSectionHeader, 43, "DRIVER "},
    {kSectionHeader, 0, ""},
    {kSectionHeader, 13, "ACCESS # "},
    {kSectionHeader, 5, ""},
    {kSectionHeader, 6, ""},
    {kSectionHeader, 7, ""},
    {kSectionHeader, 8, "", kContinues},
    {kSectionHeader, 9, ", ", kContinues},
    {kSectionHeader, 10, " "},
    {kSectionHeader, 0, ""},

    {kSectionMiscellaneous, 38, "MISC. TRAN. # "},
    {kSectionMiscellaneous, 61, "MISCELLANEOUS CODE"},
    {kSectionMiscellaneous, 4, ""},
    {kSectionMiscellaneous, 39, "TOTAL CHARGE $"},
    {kSectionMiscellaneous, 47, "CARD "},
    {kSectionMiscellaneous, 45, "CARD # "},
    {kSectionMiscellaneous, 46, "AUTH CODE "},
    {kSectionMiscellaneous, 0, "      CUSTOMER COPY"},

    {kSectionWillCall, 0, "        WILL CALL PICK-UP"},
    {kSectionWillCall, 13, "ACCESS # "},
    {kSectionWillCall, 96, ""},
    {kSectionWillCall, 5, ""},
    {kSectionWillCall, 6, ""},
    {kSectionWillCall, 82, ""},
    {kSectionWillCall, 83, ""},
    {kSectionWillCall, 84, "", kContinues},
    {kSectionWillCall, 85, ", "},
    {kSectionWillCall, 86, "ZIP "},
    {kSectionWillCall, 87, "CELL "},
    {kSectionWillCall, 88, "HOME "},
    {kSectionWillCall, 89, "WORK "},
    {kSectionWillCall, 90, "TANK CAPACITY "},
    {kSectionWillCall, 95, "AT "},
    {kSectionWillCall, 80, ""},
    {kSectionWillCall, 0, "INSTRUCTIONS"},
    {kSectionWillCall, 91, ""},
    {kSectionWillCall, 92, ""},
    {kSectionWillCall, 93, ""},
    {kSectionWillCall, 94, ""},
    {kSectionWillCall, 81, ""},
    {kSectionWillCall, 0, "SIGNATURE ____________________"},
};

}  // namespace

// Walks kSample and restarts the order at 0 at each change of section. Each section's rows are
// contiguous and the sections come in key order, so the records come out sorted by (section,
// order) with no gaps.
std::vector<schema::TicketLayoutRecord> SampleLayout() {
  std::vector<schema::TicketLayoutRecord> records;
  // 0 matches none of the table's sections, whose lowest is addendum 1, so the first row always
  // starts a new section with order 0.
  uint8_t section = 0;
  uint8_t order = 0;
  for (const SampleField& field : kSample) {
    if (field.section != section) {
      section = field.section;
      order = 0;
    }
    // Zero-initialised, so every byte not set below, including the rest of the label, is zero.
    schema::TicketLayoutRecord record{};
    record.section = field.section;
    // Post-increment: a section's first row gets 0, its second 1, and so on. The largest section
    // here, will call, ends at 22, well within a uint8_t.
    record.order = order++;
    record.fieldId = field.fieldId;
    // Rows with an empty label, such as mask-only fields and blank lines with field 0, pass ""
    // unchanged.
    schema::SetText(record.label, field.label);
    record.continuesLine = field.continues ? 1 : 0;
    records.push_back(record);
  }
  return records;
}

// Deletes the file first, then adds the records in key order. At the first failure it returns that
// code without closing; records added before the failure are not removed here.
uint8_t WriteSampleLayout(schema::Catalogue& catalogue) {
  if (const uint8_t rc = catalogue.DeleteCatalogueFile(schema::FileIndex::CfgTkt); rc != OKV_SUCCESS) return rc;
  for (const schema::TicketLayoutRecord& record : SampleLayout()) {
    if (const uint8_t rc = catalogue.AddCatalogueRecord(schema::FileIndex::CfgTkt, &record); rc != OKV_SUCCESS) {
      return rc;
    }
  }
  // Reached only when every add succeeded, so the close's result becomes the function's result.
  return catalogue.CloseCatalogueFile(schema::FileIndex::CfgTkt);
}

}  // namespace trk::office::ticket
