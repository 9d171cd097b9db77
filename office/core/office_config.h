// The office configuration view: the single record of "CfgOfc.zdb" in the
// program's own folder (where the dispatch text file comes from, where the
// delivery text file goes, and four switches both conversions read).
//
// Contract:
//  - Load() fills the form from the record, creating the file and its record
//    on first use; Store() writes the form back. Both report failures through
//    the Screen with the engine's code and leave the view usable.
//  - A path is stored whole or not at all: one longer than a record's path
//    field holds (500 bytes) is refused with a message, never cut.
#pragma once

#include <cstdint>
#include <string>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "schema/records.h"

namespace trk::office {

inline constexpr size_t kPathLimit = sizeof(schema::OfficeConfigRecord::dispatchSource) - 1;

// The six entries of "Tax fields for text delivery file", in the stored order.
inline constexpr const char* kTaxFieldChoices[] = {
    "Nine fields with rate",   "Nine fields with calculated amount",      "Twenty fields with rate",
    "Twenty fields with calculated amount", "General ledger (affects TQLoad as well)", "Tax code",
};

struct OfficeConfigForm {
  std::string source;
  std::string destination;
  int taxFields = 0;  // index into kTaxFieldChoices; -1 for a stored value outside them
  bool append = true;
  bool mapProductToCalibration = false;
  bool expandedMiscellaneous = false;
};

class OfficeConfigController {
 public:
  OfficeConfigController(OfficeSession& session, Screen& screen) : session_(session), screen_(screen) {}

  // Also "Cancel": the stored record, the edits discarded. `current` gives the
  // paths kept when the record cannot be read.
  OfficeConfigForm Load(const OfficeConfigForm& current = {});
  // "Main Screen": false when the form was not stored (the view stays).
  bool Store(const OfficeConfigForm& form);

  // "Browse...": the chosen path, or nothing (cancelled or too long).
  std::optional<std::string> BrowseSource();
  std::optional<std::string> BrowseDestination();

 private:
  std::optional<std::string> Fitting(std::optional<std::string> path);

  OfficeSession& session_;
  Screen& screen_;
  schema::OfficeConfigRecord record_{};
};

}  // namespace trk::office
