// The message table of the ticket layout view and its section editors.
#include "office/ticket/messages.h"

#include <array>
#include <cstddef>

#include "schema/ticket_layout.h"

namespace trk::office::ticket {
namespace {

// The table is indexed by the numeric value of Msg, so the texts must stay in the enum's
// declaration order. Placeholders such as %u and %s are filled by the shared formatter from the
// arguments passed to FormatMessage.
constexpr std::array<const char*, static_cast<size_t>(Msg::Count)> kMessages = {
    "Could not create a ticket configuration file. rc=%u",
    "Could not open the ticket configuration file. rc=%u",
    "Could not close the ticket configuration file. rc=%u",
    "Ticket record could not be read. rc=%u",
    "The number of lines printing sideways exceeds the maximum allowance.",
    "The sideways printing was not properly terminated.",
    " The text for this line may be too long to fit on the ticket",
    "Care must be taken when printing tax lines sideways that the maximum number of lines is not exceeded.",
    "Care must be taken when printing miscellaneous fees sideways that the maximum number of lines is not exceeded.",
    "The prior region of sideways printing must be properly terminated before a new region can be begun!",
    "A field terminating a region of sideways printing exists without a corresponding start field!",
    "Could not write %s.",
    "Could not create a ticket configuration file. rc = %u",
    "Could not open the ticket configuration file. rc = %u",
    "There was an error reading a record from %s. rc = %u",
    "A field ID / type must be selected before a record can be created.",
    "A record must be selected before it can be edited.",
    "No record was selected for deletion.",
    "Are you sure you want to delete this record?",
    "Are you sure you want to delete these records?",
    "One record must be selected to allow a new record to be inserted prior to it.",
    "Could not update old record during readjustment, rc=%u",
    "Please enter a positive integer.",
    "Please enter an integer between 0 and 35.",
};

// An initializer list shorter than Msg::Count leaves its trailing slots null. Checking the last
// slot therefore fails the build when a text is missing at the end, though it cannot catch two
// texts in the wrong order.
static_assert(kMessages.back() != nullptr, "every message of Msg has its text");

// This is the number of slots each section's wording array holds, eleven in the order of
// SectionMsg.
constexpr size_t kSectionMsgCount = static_cast<size_t>(SectionMsg::Count);

// Holds one section's dialog caption and its wordings; `section` is the section's single-bit code,
// which TextsOf matches exactly.
struct SectionTexts {
  uint8_t section;
  const char* caption;
  std::array<const char*, kSectionMsgCount> texts;  // in the order of SectionMsg
};

// Each section fills the same eleven slots. The create and insert paths have separate slots
// (OrderTaken and OrderTakenInsert, CreateFailed and CreateFailedInsert), so each can be worded on
// its own even where the text is the same. More than eleven texts will not compile, while fewer
// would leave null slots that SectionMessageText returns as they are.
constexpr SectionTexts kSections[] = {
    {schema::kSectionHeader,
     "Header Record Text",
     {"There was an error reading a record from %s. rc=%u",
      "Could not create header record. The Order # must be unique.",
      "Could not create header record. rc = %u",
      "Could not create header record. The Order # must be unique.",
      "Could not create header record. rc = %u",
      "Could not read header record. rc=%u",
      "Could not update old header record. rc=%u",
      "Could not read header record. rc=%u",
      "Could not delete header record. rc=%u",
      "Could not update subsequent header record. rc=%u",
      "Could not read next header record. rc=%u"}},
    {schema::kSectionTrailer,
     "Trailer Record Text",
     {"There was an error reading a record from %s. rc = %u",
      "Could not create trailer record. The Order # must be unique.",
      "Could not create trailer record. rc=%u",
      "Could not create trailer record. The Order # must be unique.",
      "Could not create trailer record. rc=%u",
      "Could not read trailer record. rc=%u",
      "Could not update old trailer record. rc=%u",
      "Could not read trailer record. rc = %u",
      "Could not delete trailer record. rc = %u",
      "Could not update subsequent trailer record. rc = %u",
      "Could not read next record. rc = %u"}},
    {schema::kSectionAddendum,
     "Addendum Record Text",
     {"There was an error reading a record from %s. rc=%u",
      "Could not create addendum record. The Order # must be unique.",
      "Could not create addendum record. rc=%u",
      "Could not create addendum record. The Order # must be unique.",
      "Could not create addendum record. rc=%u",
      "Could not read addendum record. rc=%u",
      "Could not update the old addendum record. rc=%u",
      "Could not read ticket addendum record. rc = %u",
      "Could not delete ticket addendum record. rc = %u",
      "Could not update subsequent addendum record. rc = %u",
      "Could not read next record. rc = %u"}},
    {schema::kSectionMiscellaneous,
     "Miscellaneous Record Text",
     {"There was an error reading a record from %s. rc=%u",
      "Could not create miscellaneous transaction record. The Order # must be unique.",
      "Could not create miscellaneous transaction record. rc=%u",
      "Could not create miscellaneous transaction record. The Order # must be unique.",
      "Could not create miscellaneous transaction record. rc=%u",
      "Could not read miscellaneous transaction record. rc=%u",
      "Could not update old miscellaneous transaction ticket record. rc = %u",
      "Could not read ticket miscellaneous transaction record. rc = %u",
      "Could not delete ticket miscellaneous transaction record. rc = %u",
      "Could not update subsequent miscellaneous transaction record. rc = %u",
      "Could not read next record. rc = %u"}},
    {schema::kSectionWillCall,
     "Will Call Record Text",
     {"There was an error reading a record from %s. rc=%u",
      "Could not create will call transaction record. The Order # must be unique.",
      "Could not create will call transaction record. rc=%u",
      "Could not create will call record. The Order # must be unique.",
      "Could not create will call record. rc=%u",
      "Could not read will call record. rc=%u",
      "Could not update old will call ticket record. rc = %u",
      "Could not read ticket will call record. rc = %u",
      "Could not delete ticket will call record. rc = %u",
      "Could not update subsequent will call record. rc = %u",
      "Could not read next record. rc = %u"}},
};

// A linear search of the five entries by exact equality. A combined mask such as header|trailer,
// or any unknown code, matches no entry and gives null.
const SectionTexts* TextsOf(uint8_t section) {
  for (const SectionTexts& texts : kSections) {
    if (texts.section == section) return &texts;
  }
  return nullptr;
}

}  // namespace

// Any out-of-range id, including Msg::Count itself, gives an empty string instead of reading past
// the end of the array.
const char* MessageText(Msg id) {
  const auto index = static_cast<size_t>(id);
  return index < kMessages.size() ? kMessages[index] : "";
}

// The id goes through MessageText first, so an out-of-range id formats the empty text.
std::string FormatMessage(Msg id, std::initializer_list<schema::MessageArg> args) {
  return schema::FormatMessage(MessageText(id), args);
}

// Both an unknown section and an out-of-range id give an empty string, so callers can pass any
// byte without checking it first.
const char* SectionMessageText(uint8_t section, SectionMsg id) {
  const SectionTexts* texts = TextsOf(section);
  const auto index = static_cast<size_t>(id);
  return texts && index < kSectionMsgCount ? texts->texts[index] : "";
}

// Uses the same lookup as SectionMessageText, then the shared formatter fills the %s and %u
// placeholders from args.
std::string FormatSectionMessage(uint8_t section, SectionMsg id, std::initializer_list<schema::MessageArg> args) {
  return schema::FormatMessage(SectionMessageText(section, id), args);
}

// An unknown or combined section code gives an empty caption, because TextsOf matches only exact
// codes.
std::string_view RecordDialogCaption(uint8_t section) {
  const SectionTexts* texts = TextsOf(section);
  return texts ? texts->caption : "";
}

}  // namespace trk::office::ticket
