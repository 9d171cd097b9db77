// A section's record dialog: values, checks and the record they build.
#include "office/ticket/record_dialog.h"

#include <charconv>

#include "office/ticket/messages.h"
#include "schema/records.h"

namespace trk::office::ticket {
namespace {

// Parses the whole text as a decimal uint32_t. It gives nothing for empty text, for text that is
// not a number or does not fit in 32 bits, and for trailing characters: "12a" stops at 'a', so it
// fails, and " 12" and "-1" fail at their first character.
std::optional<uint32_t> UnsignedOf(const std::string& text) {
  uint32_t value = 0;
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, value);
  if (text.empty() || error != std::errc() || stop != end) return std::nullopt;
  return value;
}

// At most `limit` bytes of UTF-8 text, never splitting a character.
std::string CutText(const std::string& text, size_t limit) {
  // Text that already fits is returned whole, so the loop below never reads past the end.
  if (text.size() <= limit) return text;
  // Steps back from `limit` while the byte there is a UTF-8 continuation byte (10xxxxxx), so the
  // cut falls just before a lead byte. With limit 35 and a two-byte character in bytes 34 and 35,
  // byte 35 is a continuation byte, so 34 bytes are kept.
  size_t length = limit;
  while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
  return text.substr(0, length);
}

}  // namespace

// The field type list is built once, from the section and custom feature, and is never changed
// afterwards.
RecordDialogController::RecordDialogController(uint8_t section, uint8_t customFeature, DialogMode mode)
    : section_(section), mode_(mode), fieldTypes_(FieldTypesFor(section, customFeature)) {}

// Leaves the selection at -1, so HasFieldType() stays false until ChooseFieldType picks an entry.
void RecordDialogController::Propose(uint32_t orderNumber) {
  orderText_ = std::to_string(orderNumber);
  lastOnLine_ = true;
}

// Shows the stored order one-based (0 as "1") and the label's byte length capped at 35 as the pad
// length. keptFieldId_ lets BuildRecord keep this field ID even when the section's list has no
// entry for it.
void RecordDialogController::Load(const schema::TicketLayoutRecord& record) {
  const std::string_view label = schema::TextOf(record.label);
  orderText_ = std::to_string(record.order + 1);
  padLengthText_ = std::to_string(label.size() < kMaximumPadLength ? label.size() : kMaximumPadLength);
  lastOnLine_ = record.continuesLine == 0;
  label_ = std::string(label);
  const uint16_t fieldId = record.fieldId;  // copied: the member is unaligned
  keptFieldId_ = fieldId;
  // Fills the field ID and maximum length boxes even when the loop below finds no matching entry.
  ShowField(record.fieldId);
  // The first matching entry wins. With no match, selection_ stays -1 and BuildRecord falls back
  // to keptFieldId_.
  for (size_t i = 0; i < fieldTypes_.size(); ++i) {
    if (fieldTypes_[i].fieldId == record.fieldId) {
      selection_ = static_cast<int>(i);
      break;
    }
  }
}

void RecordDialogController::ChooseFieldType(int index) {
  // An index outside the list changes nothing, and the typed label is kept.
  if (index < 0 || index >= static_cast<int>(fieldTypes_.size())) return;
  selection_ = index;
  const uint16_t fieldId = fieldTypes_[static_cast<size_t>(index)].fieldId;
  ShowField(fieldId);
  const TicketField* field = FieldOf(fieldId);
  // Replaces whatever label was typed. When FieldOf finds no entry, the label is cleared.
  label_ = field ? std::string(field->defaultLabel) : std::string();
}

void RecordDialogController::ShowField(uint16_t fieldId) {
  fieldIdText_ = std::to_string(fieldId);
  maximumLabelText_ = std::to_string(MaximumLabelLength(fieldId));
}

// Any unsigned order number passes this check, including 0 and numbers above 256. Only the pad
// length is range-checked, to 0..35.
std::optional<std::string> RecordDialogController::Check() const {
  if (!UnsignedOf(orderText_)) return MessageText(Msg::OrderNotNumber);
  const std::optional<uint32_t> pad = UnsignedOf(padLengthText_);
  if (!pad || *pad > static_cast<uint32_t>(kMaximumPadLength)) return MessageText(Msg::PadLengthOutOfRange);
  return std::nullopt;
}

schema::TicketLayoutRecord RecordDialogController::BuildRecord() const {
  schema::TicketLayoutRecord record{};
  record.section = section_;
  // "1" becomes order 0. Because only the low 8 bits are kept, "257" (256 after the minus 1) also
  // becomes 0.
  record.order = static_cast<uint8_t>(UnsignedOf(orderText_).value_or(0) - 1);
  // A chosen entry takes precedence over the edited record's own field ID. The 0 fallback is
  // reached only when HasFieldType() is false.
  record.fieldId = selection_ >= 0 ? fieldTypes_[static_cast<size_t>(selection_)].fieldId : keptFieldId_.value_or(0);
  // The record is zero-initialised, so this field leaves its label untouched.
  if (record.fieldId != schema::kFieldDispatchMessage) {
    const size_t padLength = UnsignedOf(padLengthText_).value_or(0);
    std::string text = CutText(label_, kMaximumPadLength);
    bool cut = false;
    // Only Insert also cuts the label to the field's own maximum length. `cut` records whether
    // that shortened it.
    if (mode_ == DialogMode::Insert) {
      const std::string shorter = CutText(text, static_cast<size_t>(MaximumLabelLength(record.fieldId)));
      cut = shorter.size() < text.size();
      text = shorter;
    }
    // Padding is skipped when the field maximum cut the label. Example: "TANK " (5 bytes) with pad
    // length 8 becomes "TANK " followed by three more blanks; a label of 8 or more bytes is left
    // as it is.
    if (!cut && text.size() < padLength) text.append(padLength - text.size(), ' ');
    schema::SetText(record.label, text);
  }
  // Stored inverted: a field that is last on its line continues nothing.
  record.continuesLine = lastOnLine_ ? 0 : 1;
  return record;
}

}  // namespace trk::office::ticket
