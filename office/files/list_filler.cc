/*
 * Turns one record's bytes into the list's texts. ColumnsOf and CellsOf walk the same column table
 * and keep only the columns ColumnInUse passes, so each row's cells line up with the header.
 * SingleRecordRows instead makes one row per table row of Config or SysDefs. Every cell comes from
 * CellOf, which finds the named field in the file's layout and formats it by the column's
 * CellFormat. SortRows then orders the finished rows with CellLess.
 */
#include "office/files/list_filler.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "schema/field_codec.h"
#include "schema/records.h"
#include "tqlib/tqlib.h"

namespace trk::office::files {
namespace {

using schema::FieldKind;
using schema::FieldDefinition;

// Builds a throwaway field definition that carries only the column's feature mask and map rule, so
// a column passes the same in-use test a record field of that mask and rule would.
bool ColumnInUse(const ColumnDefinition& column, FeatureContext context) {
  FieldDefinition probe;
  probe.features = column.features;
  probe.map = column.map;
  return schema::InUse(probe, context.customFeature, context.mapFlag);
}

// The field's kind picks the argument: a double for kDouble, otherwise the field's bytes loaded as
// an unsigned integer of its size, so the column's format must expect that type ("%.2f" or "%u");
// output past 399 characters is cut by snprintf.
std::string Printf(const std::string& format, const FieldDefinition& field, std::span<const uint8_t> record) {
  std::array<char, 400> text{};
  if (field.kind == FieldKind::kDouble) {
    std::snprintf(text.data(), text.size(), format.c_str(), schema::LoadDouble(record, field.offset));
  } else {
    std::snprintf(text.data(), text.size(), format.c_str(),
                  static_cast<unsigned>(schema::LoadUnsigned(record, field.offset, field.size)));
  }
  return text.data();
}

std::string VolumeText(uint8_t code, uint32_t volume) {
  std::array<char, 16> text{};
  VolumeToASCIIZ(text.data(), code, volume);
  return text.data();
}

// Net and gross presets show the four bytes at the preset as a volume in the resolution stored
// with the preset quantity; a price preset shows the double at the same offset with two decimals,
// and any other kind shows "0.00".
std::string PresetText(std::span<const uint8_t> record) {
  const uint8_t kind = record[offsetof(schema::DispatchRecord, presetKind)];
  constexpr uint16_t kAt = offsetof(schema::DispatchRecord, preset);
  std::array<char, 400> text{};
  if (kind == schema::kPresetNet || kind == schema::kPresetGross) {
    return VolumeText(record[offsetof(schema::DispatchRecord, preset.quantity.resolution)],
                      schema::LoadUnsigned(record, kAt, 4));
  }
  std::snprintf(text.data(), text.size(), "%.2f", kind == schema::kPresetPrice ? schema::LoadDouble(record, kAt) : 0.0);
  return text.data();
}

// Splits the byte into two numbers counted from 1, value / 4 + 1 and value % 4 + 1: 9 gives "3
// -    2", 0 gives "1    -    1".
std::string CalibrationText(uint8_t value) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%u    -    %u", value / 4u + 1u, value % 4u + 1u);
  return text.data();
}

std::string CellOf(const ColumnDefinition& column, const FieldDefinition& field, std::span<const uint8_t> record) {
  switch (column.format) {
    case CellFormat::kText: {
      std::string_view text = schema::LoadText(record, field.offset, field.size);
      // A limit of 3 turns "ABCDE" into "ABC"; texts no longer than the limit stay whole.
      if (column.mostCharacters != 0 && text.size() > column.mostCharacters) text = text.substr(0, column.mostCharacters);
      return std::string(text);
    }
    case CellFormat::kNumber:
      return Printf(column.printfFormat, field, record);
    case CellFormat::kVolume:
      // The resolution code is read from the record itself, so the same stored count shows
      // differently when another field's code changes.
      return VolumeText(schema::ResolutionOf(field, record), schema::LoadUnsigned(record, field.offset, 4));
    case CellFormat::kCodeTexts: {
      const uint8_t code = record[field.offset];
      // A code past the end of texts, such as 5 with three texts, shows otherText.
      return code < column.texts.size() ? column.texts[code] : column.otherText;
    }
    case CellFormat::kFlagTexts:
      return record[field.offset] != 0 ? column.texts[0] : column.texts[1];
    case CellFormat::kPreset:
      return PresetText(record);
    case CellFormat::kCalibration:
      return CalibrationText(record[field.offset]);
    case CellFormat::kTaxOnTax: {
      // Only a Tax record whose type byte equals schema::kTaxOnTax gets a cell; every other type
      // shows an empty one.
      if (record[offsetof(schema::TaxRecord, type)] != schema::kTaxOnTax) return {};
      const uint32_t mask = schema::LoadUnsigned(record, field.offset, 4);
      std::string bits;
      // Bit 0 becomes the first character, so mask 5 shows "1010000000000000000"; bits above 18
      // never appear.
      for (int bit = 0; bit < 19; ++bit) bits += ((mask >> bit) & 1u) ? '1' : '0';
      return bits;
    }
    case CellFormat::kYesWhenOne:
      return record[field.offset] == 1 ? "Yes" : "No";
  }
  return {};
}

// Both lookups are dereferenced directly, so every column's field name must exist in the file's
// layout.
const FieldDefinition& FieldOf(const FileView& view, const ColumnDefinition& column) {
  return *schema::FindField(*schema::LayoutOf(view.file), column.field);
}

// Folds ASCII only: 'A' to 'Z' become lower case, and every other byte, including those above 127,
// keeps its unsigned value.
unsigned char Folded(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte >= 'A' && byte <= 'Z' ? static_cast<unsigned char>(byte - 'A' + 'a') : byte;
}

}  // namespace

// Single-record files list every singleColumns entry without an in-use test; keyed files keep only
// the columns in use, the same filter CellsOf applies.
std::vector<ListColumn> ColumnsOf(const FileView& view, FeatureContext context) {
  std::vector<ListColumn> columns;
  if (view.singleRecord) {
    for (const ColumnDefinition& column : view.singleColumns) columns.push_back({column.caption, column.width});
    return columns;
  }
  for (const ColumnDefinition& column : view.columns) {
    if (ColumnInUse(column, context)) columns.push_back({column.caption, column.width});
  }
  return columns;
}

std::vector<std::string> CellsOf(const FileView& view, FeatureContext context, std::span<const uint8_t> record) {
  std::vector<std::string> cells;
  cells.reserve(view.columns.size());
  for (const ColumnDefinition& column : view.columns) {
    if (ColumnInUse(column, context)) cells.push_back(CellOf(column, FieldOf(view, column), record));
  }
  return cells;
}

// The description always comes first, so a row holds one more cell than its entry lists, and rows
// may differ in length.
std::vector<ListRow> SingleRecordRows(const FileView& view, std::span<const uint8_t> record) {
  std::vector<ListRow> rows;
  for (const SingleRow& single : view.singleRows) {
    ListRow row;
    row.cells.push_back(single.description);
    for (const ColumnDefinition& cell : single.cells) row.cells.push_back(CellOf(cell, FieldOf(view, cell), record));
    rows.push_back(std::move(row));
  }
  return rows;
}

// Compares folded characters in turn, and a proper prefix sorts first: "ab" goes before "ABC",
// while "abc" and "ABC" are equal, neither less than the other.
bool CellLess(const std::string& a, const std::string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char x, char y) { return Folded(x) < Folded(y); });
}

void SortRows(std::vector<ListRow>& rows) {
  // Each row read goes before the equal rows already listed: reverse the
  // reading order, then keep it among equals.
  std::reverse(rows.begin(), rows.end());
  // The stable sort keeps the reversed order among equal first cells; a row with no cells compares
  // as an empty first cell and so goes before any non-empty one.
  std::stable_sort(rows.begin(), rows.end(), [](const ListRow& a, const ListRow& b) {
    const std::string empty;
    return CellLess(a.cells.empty() ? empty : a.cells[0], b.cells.empty() ? empty : b.cells[0]);
  });
}

}  // namespace trk::office::files
