// Miscellaneous transaction and totalizer lines (internal to the library).
//
// A miscellaneous transaction line (a fee or sale that is not a delivery) names
// its MiscTran record by code, then gives its charge, unit price and nine tax
// values; it is a table (setup_layouts.h). A failed field is reported and the
// rest of the line is still read. A totalizer line carries the RAM card
// identity for the system definitions; its other fields are not kept.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "schema/records.h"
#include "tqload/run_context.h"
#include "tqload/setup_layouts.h"
#include "tqload/tax_codes.h"

namespace trk::tqload {

class MiscLines final : public SetupRecords {
 public:
  MiscLines(RunContext& run, TaxCodeBuilder& taxCodes) : run_(run), taxCodes_(taxCodes) {}

  uint8_t HandleMiscTransactionField(const Field& field) {
    return HandleSetupField(MiscTransactionLayout(), field.number, field.text, *this, run_);
  }
  uint8_t HandleTotalizerField(const Field& field);
  void EndLine() { misc_.reset(); }

 private:
  bool Runs(const FieldRow& row) const override { return row.opens || misc_.has_value(); }
  bool LineOpen() const override { return misc_.has_value(); }
  void Open(const FieldRow&) override { misc_.reset(); }
  void Close(WorkingRecord) override {}
  char* Bytes(const Target& target) override;
  uint8_t Convert(const FieldRow& row, uint32_t index, std::string_view text) override;
  uint8_t Store(const FieldRow& row) override;

  uint8_t MiscTransactionCodeField(std::string_view text);
  uint8_t StoreRamCardId(std::string_view text);

  RunContext& run_;
  TaxCodeBuilder& taxCodes_;
  std::optional<schema::MiscTranRecord> misc_;  // the record the open line fills
};

}  // namespace trk::tqload
