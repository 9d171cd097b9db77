// How the file management view shows and edits each of its fourteen files, as
// data beside the record tables of schema/record_fields.h: the file's button,
// list key and list columns, the rows of the two single-record files, and the
// editor's required fields, creation message and the few rules no table can
// express (small named functions in file_tables.cc).
//
// Contract:
//  - Columns name record fields by their table name; a column exists only
//    under the custom features and map flag its row allows.
//  - The rules run after every typed value has been written into the record;
//    they return an empty string or the message that refuses the save.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "schema/record_fields.h"

namespace trk::office::files {

class EditorValues;

enum class CellFormat : uint8_t {
  kText,         // the field's text
  kNumber,       // the field's number through `format` ("%u", "%.2f", ...)
  kVolume,       // the stored volume as text in its resolution code
  kCodeTexts,    // texts[code], or otherText for any other code
  kFlagTexts,    // texts[0] when the byte is non-zero, else texts[1]
  kPreset,       // the Dispatch preset by its kind
  kCalibration,  // the Product's byte at 64 as "node    -    calibration"
  kTaxOnTax,     // the Tax mask as nineteen 0/1 characters, for type 3 only
  kYesWhenOne,   // "Yes" when the byte is 1, else "No"
};

struct ColumnDefinition {
  std::string caption;
  int width = 85;
  std::string field;  // the record field it shows
  CellFormat format = CellFormat::kText;
  std::string printfFormat;
  std::vector<std::string> texts;
  std::string otherText;
  schema::FeatureMask features = schema::kAllFeatures;
  schema::MapRule map = schema::MapRule::kAny;
  uint16_t mostCharacters = 0;  // 0: the whole text
};

// One row of the Config or SysDefs list: a description and the fields whose
// cells follow it (one for Config, up to seven for SysDefs).
struct SingleRow {
  std::string description;
  std::vector<ColumnDefinition> cells;
};

// What a save rule sees.
struct SaveContext {
  std::span<uint8_t> record;         // being built
  std::span<const uint8_t> asRead;   // the record before the editor (zeros for a new one)
  const EditorValues& values;
  bool isNew;
};
using SaveRule = std::string (*)(const SaveContext&);
using NewRecordRule = void (*)(std::span<uint8_t> record);
using EnabledRule = bool (*)(const schema::FieldDefinition& field, const EditorValues& values);

struct FileView {
  schema::FileIndex file;
  std::string button;           // the file button's caption
  uint16_t listKey = 0;
  bool singleRecord = false;    // Config and SysDefs: one record, no keys
  std::vector<ColumnDefinition> columns;   // keyed files
  std::vector<ColumnDefinition> singleColumns;  // Config and SysDefs: the list's columns
  std::vector<SingleRow> singleRows;
  std::vector<std::string> required;  // text fields that must not be left blank
  std::string requiredMessage;
  std::string createFailed;     // "... rc = %u"
  std::string deletePromptOne, deletePromptMany;
  SaveRule check = nullptr;     // before the volumes are written (decimals)
  SaveRule finish = nullptr;    // last (preset, tank copies, tax mask)
  NewRecordRule prepareNew = nullptr;
  EnabledRule enabled = nullptr;
  // Sorting of the list: switched on, off, or left as the last file left it.
  enum class Sorting : uint8_t { kUnchanged, kOn, kOff } sorting = Sorting::kUnchanged;
};

// The view of one of the fourteen files, or null.
const FileView* ViewOf(schema::FileIndex file);
const std::vector<FileView>& AllViews();

}  // namespace trk::office::files
