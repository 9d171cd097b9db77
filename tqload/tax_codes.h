// The Tax and TaxCode records that priced lines share (internal to the library).
//
// A priced line (dispatch, base price, miscellaneous transaction) carries nine
// tax values in positions 1 to 9. Each value becomes a Tax record (found among
// the run's known taxes or added under the next free reference), and the nine
// references a TaxCode record (found or added under the next free code); the
// line keeps the code. In general-ledger mode position 1 is the tax code itself.
// The run's lists start from the files' records, so references and codes are
// never given twice, and tax and tax code lines add what they write.
//
// Contract: ConvertTaxValue is called with positions 1, 2, ... 9 in order; a
// failed position ends that tax code, and the later positions of the line are
// ignored, as are positions of a line whose position 1 never arrived. Results are the field results (field_convert.h) or engine codes.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "schema/records.h"
#include "tqload/run_context.h"

namespace trk::tqload {

// How a line's tax values are range-checked: by the tax definition of their
// position (percent or per unit), or by position alone (base price lines).
enum class TaxRangeRule : uint8_t { ByDefinition, ByPosition };

class TaxCodeBuilder {
 public:
  explicit TaxCodeBuilder(RunContext& run) : run_(run) {}

  // Opens "Tax.zdb" and "TaxCode.zdb" and reads their records into the lists;
  // files that cannot be opened are made anew.
  void PrepareTaxFiles();
  uint8_t ConvertTaxValue(int position, std::string_view text, char (&taxCodeTarget)[9], TaxRangeRule rule);
  // A tax code is built within one line.
  void EndLine() { workingTaxCode_.reset(); }

  // A Tax or TaxCode record written by a tax or tax code line.
  void RememberTax(const schema::TaxRecord& tax);
  void RememberTaxCode(const schema::TaxCodeRecord& code);

 private:
  uint8_t LoadTaxLists();
  uint8_t ConvertLedgerTaxCode(std::string_view text, char (&taxCodeTarget)[9]);
  uint8_t FindOrAddTax();
  uint8_t FindOrAddTaxCode(schema::TaxCodeRecord& code);

  RunContext& run_;
  uint32_t nextTaxReference_ = 1000;
  uint32_t nextTaxCode_ = 100;
  std::vector<schema::TaxRecord> taxList_;
  std::vector<schema::TaxCodeRecord> taxCodeList_;
  // The tax of the position being converted, and the tax code the line builds;
  // absent once a position failed or the ninth was converted.
  schema::TaxRecord workingTax_{};
  std::optional<schema::TaxCodeRecord> workingTaxCode_;
};

}  // namespace trk::tqload
