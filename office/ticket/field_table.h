// The fixed tables of the ticket layout: what every field ID (0 to 98) is,
// how the preview composes it, and which field types each section's record
// dialog offers.
//
// Contract:
//  - FieldOf gives the entry of a field ID, or null for an ID above 98; the
//    tables never change at run time.
//  - A field's preview rule may depend on the Config record's custom feature
//    or its weight-calculation flag (LayoutConfig); RuleFor picks the one
//    that applies.
//  - FieldTypesFor lists a record dialog's entries in ascending field ID
//    order: those of the section, without the entries of other custom
//    features.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace trk::office::ticket {

// The two Config switches the layout depends on, as the view read them.
struct LayoutConfig {
  uint8_t customFeature = 0;
  bool weightCalculations = false;
};

enum class Compose : uint8_t {
  Nothing,        // composes no text
  LabelOnly,      // the record's label
  Mask,           // the mask without the label
  LabelAndMask,   // the label followed directly by the mask
  Block,          // three lines drawn at once; `mask` is the middle one
  StartSideways,  // opens a region printed sideways
  EndSideways,    // closes it
};

struct PreviewRule {
  Compose compose = Compose::Nothing;
  std::string_view mask;
};

enum class When : uint8_t { Always, Features, WeightCalculations };

struct TicketField {
  std::string_view listText;      // the section list's "Label" column when a label is empty
  int dataWidth;                  // printed data in characters; labels get 35 - dataWidth
  std::string_view defaultLabel;  // proposed when the field type is chosen
  PreviewRule rule;
  When when = When::Always;       // when `special` replaces `rule`
  uint8_t features = 0;           // bit f: custom feature f selects `special`
  PreviewRule special = {};
  int blockLines = 0;             // lines a block counts inside a sideways region
};

const TicketField* FieldOf(uint16_t fieldId);
PreviewRule RuleFor(const TicketField& field, const LayoutConfig& config);

// 35 - dataWidth, never below 0 (field 64 carries 40 characters and no label).
int MaximumLabelLength(uint16_t fieldId);

// One entry of a record dialog's "Field type:" list.
struct FieldType {
  uint16_t fieldId;
  std::string_view text;
};

// The entries a section's record dialog offers under a custom feature.
std::vector<FieldType> FieldTypesFor(uint8_t section, uint8_t customFeature);

}  // namespace trk::office::ticket
