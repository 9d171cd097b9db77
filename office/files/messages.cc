/*
 * Keeps one printf-style wording per Msg value in an array indexed by the enum's numeric value, so
 * the entries must stay in exactly the order of Msg; MessageFormat only indexes it.
 */
#include "office/files/messages.h"

#include <array>

namespace trk::office::files {
namespace {

// Joined by string-literal concatenation to the two tax delete prompts, which read as the plain
// prompts followed by a blank line and the note.
#define TAX_NOTE                                                                                                  \
  "\n\nNOTE: When changing the database in this manner, it is recommended that you run the tax check via the Tax " \
  "Configuration screen."

// Sized by Msg::Count: an extra entry fails to compile, while a missing one leaves a null pointer
// in the last slots.
constexpr std::array<const char*, static_cast<size_t>(Msg::Count)> kFormats = {
    "Could not close %s, rc = %u",
    "Could not open %s, rc = %u",
    "Could not set up listbox for %s",
    "Could not determine the number of records in %s, rc = %u",
    "Could not read %s record # %d, rc = %u",
    "Could not read record in %s, rc = %u",
    "Could not create a new record for %s",
    "Could not edit the record in %s",
    "Could not delete a record from %s",
    "A record must be selected before it can be edited.",
    "Record could not be read in %s, rc=%u",
    "Could not update record in %s, rc=%u",
    "No record was selected for deletion.",
    "Record could not be read in %s, rc = %u",
    "Could not delete record from %s, rc = %u",
    "Are you sure you want to delete this record?",
    "Are you sure you want to delete these records?",
    "Are you sure you want to delete this record?" TAX_NOTE,
    "Are you sure you want to delete these records?" TAX_NOTE,
    "The preset volume was out of range.",
    "Unrecognized preset type.",
    "The Fuel Type Decimals field must be set to 0, 1, or 2.",
    "The Volume Decimals field must be set to 0, 1, or 2.",
};

#undef TAX_NOTE

}  // namespace

// id must be below Msg::Count; its numeric value is the index.
const char* MessageFormat(Msg id) { return kFormats[static_cast<size_t>(id)]; }

}  // namespace trk::office::files
