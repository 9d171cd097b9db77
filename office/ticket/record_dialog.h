// The logic of a section's record dialog ("Header Record Text", ...): the
// field type list of the section, the values typed, their checks, and the
// record they build.
//
// Contract:
//  - The list holds the section's entries without those of other custom
//    features. Choosing an entry shows its field ID and maximum label length
//    and replaces the label with the field's default label.
//  - Check() is the dialog's check of what was typed before it closes: the
//    message to show, or nothing when the values are acceptable.
//  - BuildRecord() makes the 41-byte record from the values: order = the
//    order number minus 1 in its low 8 bits, the label padded with blanks up
//    to the pad length (cut first when inserting), none for field 64, and
//    continuesLine = 0 when the field is last on its line. A record being
//    edited keeps its field ID while no entry is chosen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "office/ticket/field_table.h"
#include "schema/ticket_layout.h"

namespace trk::office::ticket {

enum class DialogMode : uint8_t { New, Edit, Insert };

class RecordDialogController {
 public:
  RecordDialogController(uint8_t section, uint8_t customFeature, DialogMode mode);

  // New and Insert: the proposed order number, the box checked.
  void Propose(uint32_t orderNumber);
  // Edit: the values of the stored record.
  void Load(const schema::TicketLayoutRecord& record);

  uint8_t section() const { return section_; }
  DialogMode mode() const { return mode_; }
  const std::vector<FieldType>& fieldTypes() const { return fieldTypes_; }
  int selection() const { return selection_; }  // -1: none
  const std::string& orderText() const { return orderText_; }
  const std::string& padLengthText() const { return padLengthText_; }
  bool lastOnLine() const { return lastOnLine_; }
  const std::string& label() const { return label_; }
  const std::string& fieldIdText() const { return fieldIdText_; }
  const std::string& maximumLabelText() const { return maximumLabelText_; }

  void ChooseFieldType(int index);
  void SetOrderText(std::string text) { orderText_ = std::move(text); }
  void SetPadLengthText(std::string text) { padLengthText_ = std::move(text); }
  void SetLastOnLine(bool last) { lastOnLine_ = last; }
  void SetLabel(std::string text) { label_ = std::move(text); }

  std::optional<std::string> Check() const;
  bool HasFieldType() const { return selection_ >= 0 || keptFieldId_.has_value(); }
  // Requires Check() to have passed and HasFieldType().
  schema::TicketLayoutRecord BuildRecord() const;

 private:
  void ShowField(uint16_t fieldId);

  uint8_t section_;
  DialogMode mode_;
  std::vector<FieldType> fieldTypes_;
  int selection_ = -1;
  std::optional<uint16_t> keptFieldId_;  // the edited record's own field ID
  std::string orderText_ = "0";
  std::string padLengthText_ = "0";
  bool lastOnLine_ = false;
  std::string label_;
  std::string fieldIdText_;
  std::string maximumLabelText_;
};

// The maximum of a pad length and of a label, in characters.
inline constexpr int kMaximumPadLength = 35;

}  // namespace trk::office::ticket
