// The record types of the two text files exchanged with the accounting system:
// field 1 of every line of the dispatch text file ("DELLOAD.DAT", read by
// TQLoad) and of the delivery text file ("DELREAD.DAT", written by TQRead).
//
// Contract: the values are the codes on the wire and never change. Some codes
// mean different lines in the two files (4 is a price-preset dispatch line in
// the dispatch file and the empty-sale line in the delivery file).
// Header only: used by both conversions, the generators and the tests.
#pragma once

#include <cstdint>
#include <string_view>

namespace trk::schema {

enum class TextRecord : uint8_t {
  Totalizer = 1,  // dispatch file: RAM card ID; delivery file: one shift's meter totals

  // Dispatch lines, standard record format 2; the type gives the preset kind.
  NetPresetDispatch = 2,
  GrossPresetDispatch = 3,
  PricePresetDispatch = 4,
  UnpresetDispatch = 5,

  Delivery = 6,                  // delivery line, customer in "Customer.zdb" (record format 2)
  DeliveryUnknownCustomer = 7,
  SaleCharge = 8,                // charge line of a sale without delivery, or payment line
  BasePrice = 9,
  DiscountSchedule = 10,
  TaxWithTaxOnTax = 11,
  Tax = 12,
  TaxCode = 13,
  Accepted15 = 15,               // accepted and ignored by TQLoad
  CompletedDelivery16 = 16,      // completed-delivery lines: refused by TQLoad
  CompletedDelivery17 = 17,
  Accepted18 = 18,
  ExpandedCharge = 19,           // expanded charge line, or expanded payment line
  MiscTransaction = 20,

  // Halden-Pryce dispatch lines (whatever the custom feature) and delivery lines.
  HaldenPryceNetPresetDispatch = 25,
  HaldenPryceGrossPresetDispatch = 26,
  HaldenPrycePricePresetDispatch = 27,
  HaldenPryceUnpresetDispatch = 28,
  HaldenPryceDelivery = 29,
  HaldenPryceDeliveryUnknownCustomer = 30,

  // Dispatch and delivery lines of record format 1.
  Format1NetPresetDispatch = 43,
  Format1GrossPresetDispatch = 44,
  Format1PricePresetDispatch = 45,
  Format1UnpresetDispatch = 46,
  Format1Delivery = 47,
  Format1DeliveryUnknownCustomer = 48,

  EmptySale = 4,  // delivery file only: a sale with neither delivery nor charge
};

// The highest record type a dispatch line may carry.
inline constexpr uint8_t kMaxTextRecord = 48;

constexpr uint8_t CodeOf(TextRecord type) { return static_cast<uint8_t>(type); }

// The code as the delivery text file writes it ("19").
constexpr std::string_view TextCodeOf(TextRecord type) {
  constexpr std::string_view kCodes[] = {
      "",   "1",  "2",  "3",  "4",  "5",  "6",  "7",  "8",  "9",  "10", "11", "12", "13", "14", "15", "16",
      "17", "18", "19", "20", "21", "22", "23", "24", "25", "26", "27", "28", "29", "30", "31", "32", "33",
      "34", "35", "36", "37", "38", "39", "40", "41", "42", "43", "44", "45", "46", "47", "48"};
  return kCodes[CodeOf(type)];
}

// The first type of each family of four dispatch lines (net, gross, price, no preset).
constexpr bool InDispatchFamily(uint8_t code, TextRecord first) {
  return code >= CodeOf(first) && code < CodeOf(first) + 4;
}

// Dispatch lines laid out by the custom feature (record formats 2 and 1).
constexpr bool IsFeatureDispatchLine(uint8_t code) {
  return InDispatchFamily(code, TextRecord::NetPresetDispatch) ||
         InDispatchFamily(code, TextRecord::Format1NetPresetDispatch);
}

constexpr bool IsDispatchLine(uint8_t code) {
  return IsFeatureDispatchLine(code) || InDispatchFamily(code, TextRecord::HaldenPryceNetPresetDispatch);
}

// Lines of the delivery file that must never come back in a dispatch file.
constexpr bool IsCompletedDeliveryLine(uint8_t code) {
  switch (static_cast<TextRecord>(code)) {
    case TextRecord::Delivery:
    case TextRecord::DeliveryUnknownCustomer:
    case TextRecord::SaleCharge:
    case TextRecord::CompletedDelivery16:
    case TextRecord::CompletedDelivery17:
    case TextRecord::HaldenPryceDelivery:
    case TextRecord::HaldenPryceDeliveryUnknownCustomer:
    case TextRecord::Format1Delivery:
    case TextRecord::Format1DeliveryUnknownCustomer:
      return true;
    default:
      return false;
  }
}

}  // namespace trk::schema
