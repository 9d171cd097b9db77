// One TQLoad conversion (internal to the library): the line level over the
// families of lines.
//
// A Conversion reads each line's record type and field counts, and routes the
// line's other fields to the family of its record type: dispatch lines
// (dispatch_lines.h), base price, tax and tax code lines (pricing_lines.h),
// discount schedule lines (discount_lines.h), miscellaneous transaction and
// totalizer lines (misc_lines.h). Each family owns its working records; all of
// them share the run context (run_context.h) and the tax codes that priced
// lines build (tax_codes.h). The driver (driver.cc) prepares the files, feeds
// the source through a DispatchTextReader into OnField, and closes the files.
//
// A new line type is a TextRecord value and one case in RouteField, handled by
// the family its lines belong to.
#pragma once

#include <cstdint>
#include <string_view>

#include "schema/config_values.h"
#include "schema/text_records.h"
#include "tqload/discount_lines.h"
#include "tqload/dispatch_lines.h"
#include "tqload/misc_lines.h"
#include "tqload/pricing_lines.h"
#include "tqload/run_context.h"
#include "tqload/tax_codes.h"
#include "tqload/text_reader.h"

namespace trk::tqload {

class Conversion final : public FieldConsumer {
 public:
  Conversion(schema::Catalogue& catalogue, Variant variant, RunContext::Sink sink, RunContext::Progress progress = {});

  // Driver steps (driver.cc).
  void ReadOfficeConfiguration();
  // Opens or creates "Config.zdb"; false when the conversion must be skipped.
  bool LoadConfig();
  // Deletes and reopens the per-run files and prepares the tax files; false when
  // no line may be read.
  bool PrepareFiles();
  void AfterLastLine();
  void CloseConfig();
  void CloseOfficeConfiguration();

  void OnField(const RawField& raw) override;
  void OnLineReset() override;

  RunContext& Context() { return run_; }

 private:
  void HandleRecordTypeField(const RawField& raw);
  void HandleNumericCountField(const RawField& raw);
  void HandleAlphaCountField(const RawField& raw);
  uint8_t RouteField(const Field& field);
  void SetDispatchRecordFormat(schema::RecordFormat format);
  void EnsureImportTaxStructure();
  void CreateDefaultTaxConfiguration();

  RunContext run_;
  TaxCodeBuilder taxCodes_{run_};
  DispatchLines dispatch_{run_, taxCodes_};
  BasePriceLines basePrices_{run_, taxCodes_};
  TaxLines taxes_{run_, taxCodes_};
  DiscountLines discounts_{run_};
  MiscLines misc_{run_, taxCodes_};
  uint8_t recordType_ = 0;  // of the line being read; 0 when it has none
};

}  // namespace trk::tqload
