// The tax configuration view: the nine tax definitions of "CfgTax.zdb" that
// priced dispatch lines carry, the Config record's tax structure, the
// structure's defaults, and the check of the Tax and TaxCode files.
//
// Contract:
//  - Load() reads both records from the program's own folder (the default
//    tax configuration of the structure is stored when "CfgTax.zdb" is
//    missing). A changed structure is stored at once; "Defaults" rewrites all
//    twenty definitions; Store() writes definitions 1 to 9 (10 to 20 keep their
//    bytes) and the structure.
//  - A label is stored whole or not at all: one longer than 13 bytes is refused
//    with a message, never cut.
//  - Failures are shown through the Screen; the check's lines go to its own list.
#pragma once

#include <array>
#include <functional>
#include <string>
#include <string_view>

#include "office/core/screen.h"
#include "office/core/session.h"
#include "schema/records.h"

namespace trk::office {

inline constexpr int kEditableTaxes = 9;
inline constexpr size_t kTaxLabelLimit = sizeof(schema::TaxDefinition::label) - 1;
inline constexpr const char* kTaxTypeChoices[] = {"Percent", "Per Unit", "Surcharge", "Tax on Tax"};
inline constexpr const char* kTaxStructureChoices[] = {"Standard USA", "Canadian", "Canadian with carbon tax",
                                                       "Import tax structures"};

struct TaxDefinitionForm {
  int type = 0;  // index into kTaxTypeChoices; -1 for a stored value outside them
  std::string label;
};

struct TaxConfigForm {
  std::array<TaxDefinitionForm, kEditableTaxes> taxes;
  int structure = 0;  // index into kTaxStructureChoices; -1 outside them
  // False while the structure is "Import tax structures": the table and
  // "Defaults" are then disabled.
  bool TableEnabled() const { return structure != schema::kImportTaxStructures; }
};

class TaxConfigController {
 public:
  TaxConfigController(OfficeSession& session, Screen& screen) : session_(session), screen_(screen) {}

  TaxConfigForm Load();
  // "Default Type" changed: stored in the Config record at once.
  void ChangeStructure(int structure);
  // "Defaults": the chosen structure's twenty definitions, rewritten; the form to show.
  TaxConfigForm ApplyDefaults(int structure);
  // "Main Screen": false when nothing was stored because a label is too long.
  bool Store(const TaxConfigForm& form);
  // "Check Taxes": each line of the check, in order.
  void CheckTaxes(const std::function<void(std::string_view)>& addLine);

 private:
  TaxConfigForm FormOf() const;
  void StoreStructure(uint8_t structure);
  bool RewriteTaxConfig();

  OfficeSession& session_;
  Screen& screen_;
  schema::ConfigRecord config_{};
  bool configLoaded_ = false;
  schema::TaxConfigRecord taxConfig_{};
};

}  // namespace trk::office
