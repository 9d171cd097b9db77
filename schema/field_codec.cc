/*
 * Turns a record's raw bytes into the text an editor shows, and typed text back into bytes, one
 * field at a time, following the field's FieldDefinition row. FieldValueText and WriteFieldValue
 * each switch on the row's kind and hand off to a loader or to a Write helper. Each Write helper
 * parses and checks the whole text before it stores anything, so a refused value leaves the record
 * as it was. Numbers pass through ParseNumber and ParseInteger, volumes through the TQLib32
 * routines at the resolution code the record itself holds, and integers are kept little-endian.
 */
#include "schema/field_codec.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "schema/records.h"
#include "tqlib/tqlib.h"

namespace trk::schema {
namespace {

// The editors' data-exchange messages.
constexpr const char* kEnterInteger = "Please enter an integer.";
constexpr const char* kIntegerBetween = "Please enter an integer between %s and %s.";
constexpr const char* kEnterNumber = "Please enter a number.";
constexpr const char* kNumberBetween = "Please enter a number between %s and %s.";
constexpr const char* kTextTooLong = "Please enter no more than %u characters.";
constexpr const char* kVolumeForm = "Please enter a volume from 0 to %s with no more than %u decimal places.";
constexpr const char* kNotWrittenHere = "This field cannot be written on its own.";

// Renders into a fixed 256-byte buffer; snprintf cuts any longer message to fit.
template <typename... Args>
std::string Format(const char* format, Args... args) {
  std::array<char, 256> text{};
  std::snprintf(text.data(), text.size(), format, args...);
  return text.data();
}

// Bounds in integer messages are shown without decimals, so 65535.0 prints as 65535.
std::string WholeText(double value) { return Format("%.0f", value); }

// A double row left at its default bounds of 0 and 0 has no range, so WriteDouble skips the range
// check for it.
bool IsBounded(const FieldDefinition& field) { return field.minimum < field.maximum; }

std::string WriteUnsigned(const FieldDefinition& field, std::string_view text, std::span<uint8_t> record) {
  const std::optional<double> value = ParseInteger(text);
  if (!value) return kEnterInteger;
  // The range check comes before the store, so 70000 typed into a 2-byte field with maximum 65535
  // is refused instead of being stored as 4464.
  if (*value < field.minimum || *value > field.maximum) {
    return Format(kIntegerBetween, WholeText(field.minimum).c_str(), WholeText(field.maximum).c_str());
  }
  StoreUnsigned(record, field.offset, field.size, static_cast<uint32_t>(*value));
  return {};
}

std::string WriteDouble(const FieldDefinition& field, std::string_view text, std::span<uint8_t> record) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) return kEnterNumber;
  if (IsBounded(field) && (*value < field.minimum || *value > field.maximum)) {
    return Format(kNumberBetween, NumberText(field.minimum).c_str(), NumberText(field.maximum).c_str());
  }
  StoreDouble(record, field.offset, *value);
  return {};
}

std::string WriteText(const FieldDefinition& field, std::string_view text, std::span<uint8_t> record) {
  // limit is at most size - 1 for text rows, which leaves room for a closing NUL. A NUL inside the
  // text would end it early when LoadText reads it back, so that is refused as well.
  if (text.size() > field.limit || text.find('\0') != std::string_view::npos) {
    return Format(kTextTooLong, static_cast<unsigned>(field.limit));
  }
  uint8_t* at = record.data() + field.offset;
  // Every byte of the field is cleared first, so no tail of a longer earlier value survives after
  // the new text.
  std::memset(at, 0, field.size);
  if (!text.empty()) std::memcpy(at, text.data(), text.size());
  return {};
}

std::string WriteVolume(const FieldDefinition& field, std::string_view text, std::span<uint8_t> record) {
  // The code is read from the record as it stands now, so changing a resolution byte changes how
  // later volume text is read.
  const uint8_t code = ResolutionOf(field, record);
  std::array<char, 16> largest{};
  VolumeToASCIIZ(largest.data(), ScaleCode(code), UINT32_MAX);
  // Code 0 allows 2 decimals, code 1 allows 1 and code 2 none; largest is UINT32_MAX printed at
  // that scale and quoted as the upper bound.
  const unsigned decimals = code <= kUnits ? 2u - code : 0u;
  const std::string terminated(text);
  uint32_t volume = 0;
  // A code above kUnits is refused outright, although FieldValueText still shows such a volume in
  // whole units.
  if (code > kUnits || !IsVolume(terminated.c_str(), code, &volume)) {
    return Format(kVolumeForm, largest.data(), decimals);
  }
  StoreUnsigned(record, field.offset, 4, volume);
  return {};
}

std::string WriteBitMask(const FieldDefinition& field, std::string_view text, std::span<uint8_t> record) {
  // There must be exactly one character per box, each '0' or '1'; any other text gets the integer
  // message.
  if (text.size() != field.limit || text.find_first_not_of("01") != std::string_view::npos) return kEnterInteger;
  // Bits beyond the boxes keep what the record holds.
  uint32_t mask = LoadUnsigned(record, field.offset, 4) & ~((field.limit >= 32 ? 0u : 1u << field.limit) - 1u);
  // Character i sets bit i, so "101" sets bits 0 and 2. The low limit bits were cleared above
  // (0x7FFFF for limit 19), so a '0' leaves its bit clear.
  for (uint32_t bit = 0; bit < field.limit; ++bit) {
    if (text[bit] == '1') mask |= 1u << bit;
  }
  StoreUnsigned(record, field.offset, 4, mask);
  return {};
}

// The Product's byte at 64 under the map flag: node index * 4 + calibration index.
std::string WriteCalibrationPart(const FieldDefinition& field, std::string_view text, std::span<uint8_t> record) {
  const std::optional<double> value = ParseInteger(text);
  // 63 is the largest node for which node * 4 + 3 still fits in the byte (255).
  const double most = field.kind == FieldKind::kCalibrationNode ? 63 : 3;
  if (!value || *value < 0 || *value > most) return Format(kIntegerBetween, "0", WholeText(most).c_str());
  const uint32_t stored = record[field.offset];
  const auto part = static_cast<uint32_t>(*value);
  // One part is replaced and the other kept: byte 13 (node 3, calibration 1) written with node 5
  // becomes 5 * 4 + 1 = 21; written with calibration 2 it becomes 12 + 2 = 14.
  record[field.offset] = static_cast<uint8_t>(field.kind == FieldKind::kCalibrationNode ? part * 4 + stored % 4
                                                                                         : stored / 4 * 4 + part);
  return {};
}

// Only spaces and tabs are trimmed, so a newline around a number makes the parse fail.
std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

}  // namespace

uint8_t ScaleCode(uint8_t resolutionCode) {
  return resolutionCode <= kUnits ? resolutionCode : static_cast<uint8_t>(kUnits);
}

uint8_t ResolutionOf(const FieldDefinition& field, std::span<const uint8_t> record) {
  // A negative resolutionAt means the row carries its own code in fixedResolution; otherwise the
  // code is the record byte at that offset.
  return field.resolutionAt < 0 ? field.fixedResolution : record[static_cast<size_t>(field.resolutionAt)];
}

std::optional<double> ParseNumber(std::string_view text) {
  const std::string terminated(Trimmed(text));
  // IsFloatingPoint decides whether the text is a number, and strtod then gives its value. A value
  // that overflows to infinity is refused.
  if (!IsFloatingPoint(terminated.c_str())) return std::nullopt;
  const double value = std::strtod(terminated.c_str(), nullptr);
  if (!std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> ParseInteger(std::string_view text) {
  const std::string terminated(Trimmed(text));
  if (!IsInteger(terminated.c_str())) return std::nullopt;
  // The value stays a double; WriteUnsigned narrows it to uint32_t only after the range check
  // passes.
  return std::strtod(terminated.c_str(), nullptr);
}

std::string NumberText(double value) {
  // 400 characters hold any finite double in fixed notation, where the largest values run past 300
  // digits. to_chars with no precision gives the shortest text that reads back exactly.
  std::array<char, 400> text{};
  const auto result = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  if (result.ec != std::errc()) return Format("%g", value);
  return std::string(text.data(), result.ptr);
}

uint32_t LoadUnsigned(std::span<const uint8_t> record, uint16_t offset, uint16_t size) {
  uint32_t value = 0;
  // Byte i is shifted left by 8 * i, so bytes 34 12 read as 0x1234; a size above 4 reads only the
  // first four bytes.
  for (uint16_t i = 0; i < size && i < 4; ++i) value |= static_cast<uint32_t>(record[offset + i]) << (8 * i);
  return value;
}

void StoreUnsigned(std::span<uint8_t> record, uint16_t offset, uint16_t size, uint32_t value) {
  for (uint16_t i = 0; i < size && i < 4; ++i) record[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

double LoadDouble(std::span<const uint8_t> record, uint16_t offset) {
  double value = 0;
  // memcpy takes the 8 bytes in the machine's own byte order and does not need the offset to be
  // aligned.
  std::memcpy(&value, record.data() + offset, sizeof value);
  return value;
}

void StoreDouble(std::span<uint8_t> record, uint16_t offset, double value) {
  std::memcpy(record.data() + offset, &value, sizeof value);
}

std::string_view LoadText(std::span<const uint8_t> record, uint16_t offset, uint16_t size) {
  const char* at = reinterpret_cast<const char*>(record.data() + offset);
  const void* nul = std::memchr(at, '\0', size);
  // The view points into the record, so it is valid only as long as the record's bytes are.
  return std::string_view(at, nul ? static_cast<size_t>(static_cast<const char*>(nul) - at) : size);
}

std::string FieldValueText(const FieldDefinition& field, std::span<const uint8_t> record) {
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kMultiLineText:
    case FieldKind::kPassword:
      return std::string(LoadText(record, field.offset, field.size));
    case FieldKind::kUnsigned:
    case FieldKind::kFlag:
    case FieldKind::kChoice:
      // A choice shows its stored number rather than its caption, so a code outside the list still
      // shows.
      return std::to_string(LoadUnsigned(record, field.offset, field.size));
    case FieldKind::kDouble:
      return NumberText(LoadDouble(record, field.offset));
    case FieldKind::kVolume: {
      std::array<char, 16> text{};
      VolumeToASCIIZ(text.data(), ScaleCode(ResolutionOf(field, record)), LoadUnsigned(record, field.offset, 4));
      return text.data();
    }
    case FieldKind::kPresetAmount: {
      // How the preset shows depends on Dispatch's presetKind byte: a price is a double, Net and
      // Gross are a 4-byte volume at the row's resolution byte, and any other kind shows 0.
      const uint8_t kind = record[offsetof(DispatchRecord, presetKind)];
      if (kind == kPresetPrice) return NumberText(LoadDouble(record, field.offset));
      if (kind != kPresetNet && kind != kPresetGross) return "0";
      std::array<char, 16> text{};
      VolumeToASCIIZ(text.data(), ScaleCode(ResolutionOf(field, record)), LoadUnsigned(record, field.offset, 4));
      return text.data();
    }
    case FieldKind::kBitMask: {
      const uint32_t mask = LoadUnsigned(record, field.offset, 4);
      std::string bits;
      // Bit 0 becomes the first character, and no more than 32 characters are produced even if
      // limit is larger.
      for (uint32_t bit = 0; bit < field.limit && bit < 32; ++bit) bits += ((mask >> bit) & 1u) ? '1' : '0';
      return bits;
    }
    case FieldKind::kCalibrationNode:
      // The byte divided by 4 is the node and the remainder is the calibration, so 21 shows node 5
      // and calibration 1.
      return std::to_string(record[field.offset] / 4);
    case FieldKind::kCalibrationNumber:
      return std::to_string(record[field.offset] % 4);
    case FieldKind::kInert:
      return "0";
  }
  // Reached only for a kind value outside the enumerators.
  return {};
}

std::string WriteFieldValue(const FieldDefinition& field, std::string_view text, std::span<uint8_t> record) {
  switch (field.kind) {
    case FieldKind::kText:
    case FieldKind::kMultiLineText:
    case FieldKind::kPassword:
      return WriteText(field, text, record);
    case FieldKind::kUnsigned:
    case FieldKind::kFlag:
      return WriteUnsigned(field, text, record);
    case FieldKind::kChoice: {
      // A code read from the file outside the list stays writable as it is.
      FieldDefinition byte = field;
      // The maximum is raised to 255, the byte's full range, for this write only; the change is
      // made on a copy, so the table row stays as it is.
      byte.maximum = 255;
      return WriteUnsigned(byte, text, record);
    }
    case FieldKind::kDouble:
      return WriteDouble(field, text, record);
    case FieldKind::kVolume:
      return WriteVolume(field, text, record);
    case FieldKind::kBitMask:
      return WriteBitMask(field, text, record);
    case FieldKind::kCalibrationNode:
    case FieldKind::kCalibrationNumber:
      return WriteCalibrationPart(field, text, record);
    case FieldKind::kInert:
      // Inert rows own no bytes, so any text is accepted and nothing is written.
      return {};
    case FieldKind::kPresetAmount:
      return kNotWrittenHere;
  }
  return kNotWrittenHere;
}

}  // namespace trk::schema
