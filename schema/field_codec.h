// Reads and writes one field of a record as the text a person sees and types,
// following the field's row in the record tables (schema/record_fields.h).
//
// Contract:
//  - FieldValueText never reads outside the record and never fails: a text
//    field ends at its first NUL or its end; a choice out of its list shows its
//    number; a volume whose resolution code is above 2 shows in whole units
//    (never scaled by a factor outside 100, 10 and 1).
//  - WriteFieldValue either writes the whole field and returns an empty
//    string, or writes nothing and returns the message to show. It never cuts
//    a value to fit: a text longer than the field's limit, a number outside its
//    range and a volume with more decimals than its resolution keeps are
//    refused. Texts are written NUL-padded to the field's end.
//  - The Dispatch preset (kPresetAmount) is written by its owner, who knows the
//    rules of its kind; WriteFieldValue refuses it.
//  - Volumes are read and written through TQLib32, so the editors store exactly
//    what IsVolume stores for the same text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "schema/record_fields.h"

namespace trk::schema {

// The code itself for 0 to 2; whole units for any other code.
uint8_t ScaleCode(uint8_t resolutionCode);

// The resolution code a volume field is stored in, as the record holds it now.
uint8_t ResolutionOf(const FieldDefinition& field, std::span<const uint8_t> record);

std::string FieldValueText(const FieldDefinition& field, std::span<const uint8_t> record);
std::string WriteFieldValue(const FieldDefinition& field, std::string_view text, std::span<uint8_t> record);

// Numbers as the editors read them: the whole text must be a number (spaces
// around it allowed). Nothing for anything else.
std::optional<double> ParseNumber(std::string_view text);
std::optional<double> ParseInteger(std::string_view text);
// The shortest fixed-point text that reads back as the same double.
std::string NumberText(double value);

// Little-endian access to a record's bytes, bounds-checked by the caller.
uint32_t LoadUnsigned(std::span<const uint8_t> record, uint16_t offset, uint16_t size);
void StoreUnsigned(std::span<uint8_t> record, uint16_t offset, uint16_t size, uint32_t value);
double LoadDouble(std::span<const uint8_t> record, uint16_t offset);
void StoreDouble(std::span<uint8_t> record, uint16_t offset, double value);
std::string_view LoadText(std::span<const uint8_t> record, uint16_t offset, uint16_t size);

}  // namespace trk::schema
