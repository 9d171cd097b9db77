/*
 * Produces a synthetic dispatch text file. It first writes nine fixed setup lines: base prices
 * with taxes, a discount schedule, two miscellaneous transactions and a totalizer line. Dispatch
 * lines for invented accounts follow. WriteLine writes every field as a double-quoted
 * comma-separated field, with CRLF line ends. All random choices come from one std::mt19937 seeded
 * with the caller's seed.
 */
#include "tools/dispatchgen/dispatch_generator.h"

#include <array>
#include <random>
#include <string>
#include <vector>

#include "schema/text_records.h"

namespace trk::tools {

namespace {

using Fields = std::vector<std::string>;
using schema::TextRecord;

std::string Code(TextRecord type) { return std::string(schema::TextCodeOf(type)); }

// Every field is quoted and each embedded quote doubled, so the field 6" pipe is written as "6""
// pipe"; fields are separated by commas and the line ends with CRLF.
void WriteLine(std::ostream& out, const Fields& fields) {
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out << ',';
    out << '"';
    for (const char c : fields[i]) out << (c == '"' ? "\"\"" : std::string(1, c));
    out << '"';
  }
  out << "\r\n";
}

struct Product {
  const char* code;
  const char* price;
};
constexpr std::array<Product, 5> kProducts = {{{"DSL", "3.8950"}, {"OFFRD", "3.4190"}, {"GAS87", "3.5590"},
                                               {"PROP", "2.1990"}, {"FO2", "3.6290"}}};

// Nine tax values: category 1 to 4 percentages and per-unit amounts, with the
// tax-on-tax in position 5.
constexpr std::array<std::array<const char*, 9>, 4> kTaxProfiles = {{
    {"0", "0.184", "6.875", "0.285", "0", "0", "0", "0", "0"},
    {"0", "0.244", "6.875", "0.285", "0", "0.5", "0", "0", "0"},
    {"0", "0.001", "0", "0", "0", "0", "0", "0", "0"},
    {"6.5", "0.184", "0", "0.285", "1.0", "0", "0.02", "0", "0"},
}};

constexpr std::array<const char*, 12> kFirstNames = {"Ann",  "Bert",  "Carla", "Dev",   "Elena", "Farid",
                                                     "Gus",  "Hanna", "Ivo",   "Jolene", "Kurt", "Lidia"};
constexpr std::array<const char*, 12> kLastNames = {"Olsen", "Marsh",  "Quade", "Brandt", "Nyberg", "Castillo",
                                                    "Fenn",  "Strand", "Ware",  "Lindqvist", "Pike", "Adair"};
constexpr std::array<const char*, 6> kTowns = {"Alder Falls", "Brookhaven", "Cedar Bluff", "Dunmore", "Eastfield",
                                               "Glen Ridge"};
constexpr std::array<const char*, 4> kDirections = {"Farm lane past the red barn, tank behind the shop",
                                                    "Gate code 4471; dog on site", "North side of the grain bins",
                                                    "Call ahead in winter; driveway is steep"};

// Indexes 0 to 4 give the base-price line of each product with tax profile index modulo 4, so the
// fifth product shares profile 0 with the first; index 5 gives the discount schedule, 6 and 7 the
// two miscellaneous transactions, and any later index the totalizer.
Fields SetupLines(size_t index) {
  if (index < kProducts.size()) {
    Fields fields = {Code(TextRecord::BasePrice), "10", "1", kProducts[index].code, kProducts[index].price};
    for (const char* value : kTaxProfiles[index % kTaxProfiles.size()]) fields.push_back(value);
    return fields;
  }
  switch (index - kProducts.size()) {
    case 0:
      return {Code(TextRecord::DiscountSchedule), "15", "0", "500", "0.0200", "1000", "0.0350", "2500.5", "0.0500",
              "10", "2.0", "0.0100", "20", "1.0", "", "30", "0.5", "0.0050"};
    case 1:
      return {Code(TextRecord::MiscTransaction), "12", "1", "HAZMAT", "15.00", "0.0000", "0", "0", "0", "0", "0", "0", "0", "0", "0"};
    case 2:
      return {Code(TextRecord::MiscTransaction), "12", "1", "AFTERHRS", "45.00", "0.0500", "0", "0", "6.875", "0", "0", "0", "0", "0", "0"};
    default: {
      Fields totalizer = {Code(TextRecord::Totalizer), "35", "3", "TRUCK 7", "RC-0007"};
      // The totalizer is padded with "0" fields to 38 fields in all.
      totalizer.resize(38, "0");
      return totalizer;
    }
  }
}
// Five base-price lines plus four more make nine setup lines.
constexpr size_t kSetupLines = kProducts.size() + 4;

}  // namespace

void WriteDispatchText(std::ostream& out, size_t lines, uint32_t seed) {
  std::mt19937 random(seed);
  // The setup lines are written even when lines is below nine, so the output always has at least
  // nine lines; lines counts them, so dispatch lines fill only the rest.
  for (size_t i = 0; i < kSetupLines; ++i) WriteLine(out, SetupLines(i));
  size_t account = 0;
  size_t tanksLeft = 0;
  std::array<const char*, 9> taxes{};
  std::string name;
  std::string town;
  for (size_t line = kSetupLines; line < lines; ++line) {
    // A new account starts once the previous one has used up its tanks; it gets 1 to 3 dispatch
    // lines that share one tax profile, name and town.
    if (tanksLeft == 0) {
      ++account;
      tanksLeft = 1 + random() % 3;
      taxes = kTaxProfiles[random() % kTaxProfiles.size()];
      name = std::string(kFirstNames[random() % kFirstNames.size()]) + " " + kLastNames[random() % kLastNames.size()];
      town = kTowns[random() % kTowns.size()];
    }
    --tanksLeft;
    static constexpr TextRecord kTypes[] = {TextRecord::NetPresetDispatch,   TextRecord::NetPresetDispatch,
                                            TextRecord::NetPresetDispatch,   TextRecord::GrossPresetDispatch,
                                            TextRecord::PricePresetDispatch, TextRecord::UnpresetDispatch};
    // Net preset is drawn three times in six, and each of the other three kinds once.
    const TextRecord kind = kTypes[random() % 6];
    const std::string type = Code(kind);
    const Product& product = kProducts[random() % kProducts.size()];
    // Account 1 gets access number C100001 and, below, AR7001; the order number uses the line
    // index, so the first dispatch line carries SO500009.
    const std::string access = "C" + std::to_string(100000 + account);
    // A price preset is a whole amount from 100.00 to 999.00; other presets run from 50.0 to
    // 2999.9 with one decimal.
    const std::string preset = kind == TextRecord::PricePresetDispatch ? std::to_string(100 + random() % 900) + ".00"
                                           : std::to_string(50 + random() % 2950) + "." + std::to_string(random() % 10);
    Fields fields = {type, "20", "20", access, product.code, "SO" + std::to_string(500000 + line), preset,
                     product.price};
    fields.insert(fields.end(), taxes.begin(), taxes.end());
    // The two flag fields are "1" with chances of one in four and one in three, and otherwise
    // empty.
    fields.insert(fields.end(), {random() % 4 == 0 ? "1" : "", random() % 3 == 0 ? "1" : "", "0.00", "",
                                 "AR" + std::to_string(7000 + account), name,
                                 std::to_string(100 + random() % 9800) + " County Road " + std::to_string(random() % 60),
                                 town, kDirections[random() % kDirections.size()]});
    WriteLine(out, fields);
  }
}

}  // namespace trk::tools
