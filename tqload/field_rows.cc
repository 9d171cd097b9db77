/*
 * Turns one text field of a dispatch line into the bytes of a packed record. FindFieldRow maps a
 * field number to a layout row and an index within it by numbering only the rows whose gates are
 * open. ConvertValueField then writes the text, or a number in the row's width, at that index. On
 * empty or refused input it logs the row's message and stores the row's fallback.
 */
#include "tqload/field_rows.h"

#include <algorithm>
#include <cstring>

#include "tqload/field_convert.h"
#include "tqload/run_context.h"

namespace trk::tqload {

namespace {

// Fields numbered below 4 belong to no row. For example, open rows with counts 2 and 3 take fields
// 4–5 and 6–8.
constexpr uint32_t kFirstLayoutField = 4;

size_t WidthOf(FieldKind kind) {
  switch (kind) {
    case FieldKind::SmallWhole: return sizeof(uint8_t);
    case FieldKind::Days: return sizeof(uint16_t);
    default: return sizeof(double);
  }
}

// A number in the width of the row's kind; records are packed, so bytes are copied.
void StoreNumber(FieldKind kind, double value, char* target) {
  if (kind == FieldKind::SmallWhole) {
    const auto byte = static_cast<uint8_t>(value);
    std::memcpy(target, &byte, sizeof byte);
  } else if (kind == FieldKind::Days) {
    // The value passes through int16_t so that a negative day count keeps its bit pattern in the
    // stored uint16_t.
    const auto days = static_cast<uint16_t>(static_cast<int16_t>(value));
    std::memcpy(target, &days, sizeof days);
  } else {
    std::memcpy(target, &value, sizeof value);
  }
}

void StoreFallback(const FieldRow& row, Fallback fallback, char* target) {
  if (fallback == Fallback::Keep) return;
  // Minimum stores the row's minimum; every other fallback except Keep stores zero.
  StoreNumber(row.kind, fallback == Fallback::Minimum ? row.minimum : 0, target);
}

uint8_t ConvertNumber(const FieldRow& row, std::string_view text, double& value) {
  switch (row.kind) {
    case FieldKind::SmallWhole: {
      uint8_t byte = 0;
      const uint8_t rc =
          ConvertByte(text, static_cast<uint8_t>(row.minimum), static_cast<uint8_t>(row.maximum), byte);
      value = byte;
      return rc;
    }
    case FieldKind::Days: {
      int16_t days = 0;
      const uint8_t rc = ConvertShort(text, days);
      value = days;
      return rc;
    }
    default:
      return ConvertDouble(text, row.minimum, row.maximum, value);
  }
}

uint8_t ConvertTextField(const FieldRow& row, std::string_view text, char* target, RunContext& run) {
  // Text that is all spaces leaves the target unchanged and counts as ok. RequiredText is refused
  // only when it is fully empty.
  if (row.kind == FieldKind::Text && TrimTrailingSpaces(text).empty()) return kFieldOk;
  if (row.kind == FieldKind::RequiredText && text.empty()) {
    run.Log(row.empty);
    return kRequiredEmpty;
  }
  const uint8_t rc =
      ConvertTextSpan(text, target, row.target.size, std::min<size_t>(row.limit, row.target.size - 1u));
  if (rc != kFieldOk) run.Log(row.problem, rc);
  return rc;
}

}  // namespace

bool IsValueKind(FieldKind kind) {
  switch (kind) {
    case FieldKind::Text:
    case FieldKind::RequiredText:
    case FieldKind::Amount:
    case FieldKind::OptionalAmount:
    case FieldKind::SmallWhole:
    case FieldKind::Days:
      return true;
    default:
      return false;
  }
}

const FieldRow* FindFieldRow(std::span<const FieldRow> rows, uint16_t openGates, uint32_t number, uint32_t& index) {
  uint32_t first = kFirstLayoutField;
  for (const FieldRow& row : rows) {
    // A row counts only when all of its gate bits are open. A closed row takes no numbers, so the
    // rows after it move down.
    if ((row.gate & openGates) != row.gate) continue;
    if (number >= first && number < first + row.count) {
      index = number - first;
      return &row;
    }
    first += row.count;
  }
  return nullptr;
}

uint8_t ConvertValueField(const FieldRow& row, uint32_t index, std::string_view text, char* target, RunContext& run) {
  if (row.kind == FieldKind::Text || row.kind == FieldKind::RequiredText) {
    return ConvertTextField(row, text, target, run);
  }
  // Numbers go at index times the kind's width; for example, an Amount at index 2 starts 16 bytes
  // in. Text ignores the index.
  char* const bytes = target + index * WidthOf(row.kind);
  if (text.empty()) {
    run.Log(row.empty);
    // An empty optional amount is logged but writes nothing and returns ok.
    if (row.kind == FieldKind::OptionalAmount) return kFieldOk;
    StoreFallback(row, row.whenEmpty, bytes);
    return kRequiredEmpty;
  }
  double value = 0;
  const uint8_t rc = ConvertNumber(row, text, value);
  if (rc != kFieldOk) {
    run.Log(row.problem, rc);
    StoreFallback(row, row.whenRefused, bytes);
    return rc;
  }
  StoreNumber(row.kind, value, bytes);
  return kFieldOk;
}

}  // namespace trk::tqload
