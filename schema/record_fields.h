// The fields of the fourteen records that people edit, described as data: one
// table per record with each field's name, offset, kind, size, limits, caption
// and the custom features (and map flag) under which it is in use. The office's
// lists and editors and `okvtool dump --fields` are all driven by these tables;
// a new field is one row.
//
// Contract:
//  - Rows are in the order the editors show them (by offset, each feature's
//    rows together); several rows may describe the same bytes when they
//    belong to different custom features (the Dispatch feature area, the
//    Customer's offsets 480 and 505, the Tank's offsets 86 and 125).
//  - A row is "in use" under a custom feature and map flag when both its
//    feature mask and its map rule allow it; a row not in use is neither
//    edited nor written, so the bytes another feature keeps there survive.
//  - `onForm` is false for bytes the editors never touch directly (the Tank's
//    second account copy and size, the Config's reserved bytes and tax
//    structure); they are described for readers such as okvtool.
//  - The tables are built once and live for the whole program; LayoutOf is
//    safe to call from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "schema/catalogue.h"

namespace trk::schema {

enum class FieldKind : uint8_t {
  kText,           // text[size]; limit = the most characters
  kMultiLineText,  // the same, edited over several lines
  kPassword,       // the same, shown masked
  kUnsigned,       // u8, u16 or u32 by size; minimum..maximum
  kDouble,         // f64; bounded when minimum < maximum
  kFlag,           // u8 0/1, a check box
  kChoice,         // u8 code 0..choices-1, a drop-down
  kVolume,         // u32 in a resolution code (resolutionAt, or fixedResolution)
  kPresetAmount,   // the Dispatch preset at 38: a volume or a double by the kind at 37
  kBitMask,        // u32; the lowest `limit` bits as check boxes
  kCalibrationNode,    // u8 at the Product's 64 under the map flag: value / 4 + 1
  kCalibrationNumber,  // the same byte: value % 4 + 1
  kInert,          // a check box shown switched off; no bytes
};

// Feature masks: bit f stands for custom feature f (Config offset 15).
using FeatureMask = uint8_t;
inline constexpr FeatureMask kAllFeatures = 0xFF;
constexpr FeatureMask Features(std::initializer_list<int> features) {
  FeatureMask mask = 0;
  for (int feature : features) mask = static_cast<FeatureMask>(mask | (1u << feature));
  return mask;
}
constexpr FeatureMask AllFeaturesBut(std::initializer_list<int> features) {
  return static_cast<FeatureMask>(kAllFeatures & ~Features(features));
}

// The office configuration's "Map from Product to TQR calibration" flag.
enum class MapRule : uint8_t { kAny, kMapOff, kMapOn };

struct FieldDefinition {
  std::string name;     // identifier: okvtool's label and the tests' handle
  std::string caption;  // the editor's caption
  uint16_t offset = 0;
  uint16_t size = 0;
  FieldKind kind = FieldKind::kText;
  uint32_t limit = 0;    // texts: most characters; bit masks: boxes
  double minimum = 0;    // numbers
  double maximum = 0;
  std::vector<std::string> choices;  // kChoice: the texts of codes 0, 1, ...
  int resolutionAt = -1;             // kVolume: offset of the resolution code byte, or -1
  uint8_t fixedResolution = 1;       // kVolume with resolutionAt -1
  FeatureMask features = kAllFeatures;
  MapRule map = MapRule::kAny;
  bool onForm = true;
  std::string group;  // controls shown together under this title ("Interval 1")
  std::string pager;  // a set of groups shown one at a time through a drop-down ("Header")
  std::string hint;   // a note beside the control ("English = 0")
};

struct RecordLayout {
  FileIndex file;
  std::string title;  // the editor's window title
  std::vector<FieldDefinition> fields;
  std::string note;   // a text shown in the editor below its controls
};

// The layout of one of the fourteen edited files, or null for any other file.
const RecordLayout* LayoutOf(FileIndex file);

// The fourteen files in the order of the office's file buttons.
const std::vector<FileIndex>& EditedFiles();

bool InUse(const FieldDefinition& field, uint8_t customFeature, bool mapFlag);

// The row named `name`, or null.
const FieldDefinition* FindField(const RecordLayout& layout, std::string_view name);

}  // namespace trk::schema
