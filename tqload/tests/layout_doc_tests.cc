// The line layout tables against docs/file-formats.md itself: the record
// layouts' offsets and the dispatch and setup line tables ("Field", "Target")
// are read from the document, and every field whose target the document gives
// as bytes of a record must fall on the same bytes in the code's tables; the
// first field past a table's last numbered one must be "too many".
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tqload/dispatch_layouts.h"
#include "tqload/run_context.h"
#include "tqload/setup_layouts.h"
#include "tools/doctables/doc_tables.h"

namespace trk::tqload {
namespace {

using doctables::Cells;
using doctables::ReadLines;
using doctables::Trim;

std::optional<uint32_t> Number(std::string_view text) {
  if (text.empty() || text.size() > 6) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// "8", "19 to 23", "4, 6, 8": the field numbers; empty for any other text.
std::vector<uint32_t> FieldNumbers(const std::string& cell) {
  std::vector<uint32_t> numbers;
  const size_t to = cell.find(" to ");
  if (to != std::string::npos) {
    const auto first = Number(cell.substr(0, to));
    const auto last = Number(cell.substr(to + 4));
    if (!first || !last || *last < *first) return {};
    for (uint32_t n = *first; n <= *last; ++n) numbers.push_back(n);
    return numbers;
  }
  std::stringstream parts(cell);
  for (std::string part; std::getline(parts, part, ',');) {
    const auto n = Number(Trim(part));
    if (!n) return {};
    numbers.push_back(*n);
  }
  return numbers;
}

struct Place {
  std::string record;  // the data file's name without ".zdb"
  uint32_t offset;
};

// Record name -> field name -> offsets, from the "Record layouts" tables.
using RecordLayouts = std::map<std::string, std::map<std::string, std::vector<uint32_t>>>;

RecordLayouts ReadRecordLayouts(const std::vector<std::string>& lines) {
  RecordLayouts layouts;
  std::string record;
  for (const std::string& line : lines) {
    if (line.rfind("### ", 0) == 0) {
      const size_t open = line.find("(`");
      const size_t dot = line.find(".zdb`");
      const bool named = open != std::string::npos && dot != std::string::npos && dot > open;
      record = named ? line.substr(open + 2, dot - open - 2) : std::string();
      continue;
    }
    const std::vector<std::string> cells = Cells(line);
    if (record.empty() || cells.size() < 4 || cells[3].size() < 3 || cells[3].front() != '`') continue;
    const std::vector<uint32_t> offsets = FieldNumbers(cells[0]);
    if (!offsets.empty()) layouts[record][cells[3].substr(1, cells[3].size() - 2)] = offsets;
  }
  return layouts;
}

// "`Tank` 48" and "`Dispatch` 90, 98" name bytes directly, "`Tank.kilometers`" by
// the record layout; anything else (several records, words) gives nothing.
std::vector<Place> Targets(const std::string& cell, const RecordLayouts& layouts) {
  if (cell.size() < 3 || cell.front() != '`') return {};
  const size_t close = cell.find('`', 1);
  if (close == std::string::npos) return {};
  const std::string name = cell.substr(1, close - 1);
  const std::string rest = Trim(std::string_view(cell).substr(close + 1));
  std::vector<Place> places;
  const size_t dot = name.find('.');
  if (dot == std::string::npos) {
    for (const uint32_t offset : FieldNumbers(rest)) places.push_back({name, offset});
    return places;
  }
  if (!rest.empty()) return {};
  const auto record = layouts.find(name.substr(0, dot));
  if (record == layouts.end()) return {};
  const auto field = record->second.find(name.substr(dot + 1));
  if (field == record->second.end() || field->second.size() != 1) return {};
  return {{record->first, field->second.front()}};
}

const char* DocumentName(WorkingRecord record) {
  switch (record) {
    case WorkingRecord::Dispatch: return "Dispatch";
    case WorkingRecord::Tank: return "Tank";
    case WorkingRecord::Customer: return "Customer";
    case WorkingRecord::Product: return "Product";
    case WorkingRecord::VolumeDiscount: return "Volume";
    case WorkingRecord::CashDiscount: return "Cash";
    case WorkingRecord::Tax: return "Tax";
    case WorkingRecord::MiscTransaction: return "MiscTran";
    default: return "";
  }
}

size_t WidthOf(const FieldRow& row) {
  switch (row.kind) {
    case FieldKind::Text:
    case FieldKind::RequiredText: return 0;  // one field, the text at the target
    case FieldKind::SmallWhole: return 1;
    case FieldKind::Days: return 2;
    default: return sizeof(double);
  }
}

// A table of the document with a layout of the code: a way to find the row of
// a field number under chosen gates.
struct CodeLayout {
  std::string name;
  std::function<const FieldRow*(uint32_t number, uint32_t& index)> find;
};

CodeLayout OfDispatch(const DispatchLayout& layout, uint16_t gates) {
  return {std::string(layout.name), [&layout, gates](uint32_t number, uint32_t& index) -> const FieldRow* {
            if (number == kEndOfRecordField) {
              index = 0;
              return &layout.endOfRecord;
            }
            return FindDispatchRow(layout, gates, number, index);
          }};
}

CodeLayout OfSetup(const SetupLayout& layout) {
  return {std::string(layout.name), [&layout](uint32_t number, uint32_t& index) {
            return FindFieldRow(layout.fields, kAlways, number, index);
          }};
}

constexpr uint16_t kPlain = kStandardTaxes | kNoFeaturePrice | kNotTorvane | kMiscellaneousCharge;
constexpr uint16_t kImportPlain = kImportTaxes | kNoFeaturePrice | kNotTorvane | kMiscellaneousCharge;
constexpr uint16_t kEveryField = kPlain | kBeginningBalance | kComplianceCharge | kFormat1Line;

class LayoutDocTest : public ::testing::Test {
 protected:
  void SetUp() override {
    lines_ = ReadLines(TRK_FILE_FORMATS_DOC);
    ASSERT_FALSE(lines_.empty()) << TRK_FILE_FORMATS_DOC;
    records_ = ReadRecordLayouts(lines_);
    ASSERT_EQ(records_["Tank"]["kilometers"], std::vector<uint32_t>{48}) << "the record layouts were read";
  }

  // The rows of the table that follows the first line starting with `title`.
  std::vector<std::vector<std::string>> Table(std::string_view title) const {
    std::vector<std::vector<std::string>> rows;
    size_t i = 0;
    while (i < lines_.size() && lines_[i].rfind(title, 0) != 0) ++i;
    while (i < lines_.size() && Cells(lines_[i]).empty()) ++i;
    for (i += 2; i < lines_.size(); ++i) {  // past the header and its rule
      std::vector<std::string> cells = Cells(lines_[i]);
      if (cells.empty()) break;
      rows.push_back(std::move(cells));
    }
    return rows;
  }

  // Every documented target of a field must be the row's; returns how many were compared.
  int ExpectTargets(const CodeLayout& layout, const std::vector<uint32_t>& fields, const std::vector<Place>& places) {
    if (fields.empty() || places.empty()) return 0;
    if (places.size() != 1 && places.size() != fields.size()) return 0;
    int compared = 0;
    for (size_t k = 0; k < fields.size(); ++k) {
      const Place& place = places.size() == 1 ? places.front() : places[k];
      SCOPED_TRACE(layout.name + " field " + std::to_string(fields[k]));
      uint32_t index = 0;
      const FieldRow* row = layout.find(fields[k], index);
      EXPECT_NE(row, nullptr) << "a documented field has a row";
      if (row == nullptr || row->target.record == WorkingRecord::None) continue;
      EXPECT_EQ(DocumentName(row->target.record), place.record);
      EXPECT_EQ(row->target.offset + index * WidthOf(*row), place.offset);
      ++compared;
    }
    return compared;
  }

  // The last numbered field of a table has a row, the next one is too many.
  void ExpectEnd(const CodeLayout& layout, uint32_t lastField) {
    SCOPED_TRACE(layout.name + " after field " + std::to_string(lastField));
    uint32_t index = 0;
    EXPECT_NE(layout.find(lastField, index), nullptr);
    EXPECT_EQ(layout.find(lastField + 1, index), nullptr);
  }

  // A "Field | Content | Target" table.
  int CheckTargetTable(std::string_view title, const CodeLayout& layout) {
    int compared = 0;
    uint32_t lastField = 0;
    const auto rows = Table(title);
    EXPECT_FALSE(rows.empty()) << title;
    for (const auto& cells : rows) {
      if (cells.size() < 3) continue;
      const std::vector<uint32_t> fields = FieldNumbers(cells[0]);
      for (const uint32_t n : fields) {
        if (n != kEndOfRecordField) lastField = std::max(lastField, n);
      }
      compared += ExpectTargets(layout, fields, Targets(cells[2], records_));
    }
    ExpectEnd(layout, lastField);
    return compared;
  }

  std::vector<std::string> lines_;
  RecordLayouts records_;
};

TEST_F(LayoutDocTest, FeatureLayoutsFillTheDocumentedBytes) {
  int compared = CheckTargetTable("### Ridgeway layout", OfDispatch(RidgewayLayout(), kPlain));
  compared += CheckTargetTable("### Corlan layout", OfDispatch(CorlanLayout(), kPlain));
  compared += CheckTargetTable("### Halden-Pryce layout", OfDispatch(HaldenPryceLayout(), kPlain));
  EXPECT_GE(compared, 18);
}

TEST_F(LayoutDocTest, SetupLinesFillTheDocumentedBytes) {
  int compared = CheckTargetTable("Base price line (type 9)", OfSetup(BasePriceLayout()));
  compared += CheckTargetTable("Discount schedule line (type 10)", OfSetup(DiscountScheduleLayout()));
  compared += CheckTargetTable("Tax line (type 12)", OfSetup(TaxLayout()));
  compared += CheckTargetTable("Tax line with tax-on-tax (type 11)", OfSetup(TaxOnTaxLayout()));
  compared += CheckTargetTable("Miscellaneous transaction line (type 20)", OfSetup(MiscTransactionLayout()));
  EXPECT_GE(compared, 12);
}

// The standard layout's tables give items by name; their targets are in the
// table of the items every layout shares.
TEST_F(LayoutDocTest, StandardLayoutFillsTheDocumentedBytes) {
  std::map<std::string, std::vector<Place>> shared;
  for (const auto& cells : Table("### Dispatch line fields shared by the layouts")) {
    if (cells.size() >= 3) shared[cells[0]] = Targets(cells[2], records_);
  }
  ASSERT_FALSE(shared["volume enable"].empty());
  // "charge label (and the Tank rewrite)" is the item "charge label".
  auto itemOf = [](const std::string& content) { return Trim(content.substr(0, content.find_first_of("(;:"))); };
  int compared = 0;
  const CodeLayout standardTaxes = OfDispatch(StandardLayout(), kPlain);
  const CodeLayout importTaxes = OfDispatch(StandardLayout(), kImportPlain);
  for (const auto& cells : Table("### Standard layout")) {
    if (cells.size() < 3) continue;
    const auto targets = shared.find(itemOf(cells[2]));
    if (targets == shared.end()) continue;
    compared += ExpectTargets(standardTaxes, FieldNumbers(cells[0]), targets->second);
    compared += ExpectTargets(importTaxes, FieldNumbers(cells[1]), targets->second);
  }
  // The fields after the miscellaneous one, numbered with every optional field present.
  const CodeLayout every = OfDispatch(StandardLayout(), kEveryField);
  uint32_t lastField = 0;
  for (const auto& cells : Table("| n | Content |")) {
    if (cells.size() < 2) continue;
    const std::vector<uint32_t> fields = FieldNumbers(cells[0]);
    for (const uint32_t n : fields) lastField = std::max(lastField, n);
    const auto targets = shared.find(itemOf(cells[1]));
    if (targets != shared.end()) compared += ExpectTargets(every, fields, targets->second);
  }
  ExpectEnd(every, lastField);
  EXPECT_GE(compared, 6);
}

}  // namespace
}  // namespace trk::tqload
