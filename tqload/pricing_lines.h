// Pricing and tax lines (internal to the library): base price lines (a
// product's price and tax code), tax and tax-on-tax lines (one Tax record
// each) and tax code lines (a TaxCode record's references).
//
// Base price, tax and tax-on-tax lines are tables (setup_layouts.h); each class
// here owns the record its lines fill, open from the line's first field until
// a field fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "schema/records.h"
#include "tqload/run_context.h"
#include "tqload/setup_layouts.h"
#include "tqload/tax_codes.h"

namespace trk::tqload {

class BasePriceLines final : public SetupRecords {
 public:
  BasePriceLines(RunContext& run, TaxCodeBuilder& taxCodes) : run_(run), taxCodes_(taxCodes) {}

  uint8_t HandleField(const Field& field) {
    return HandleSetupField(BasePriceLayout(), field.number, field.text, *this, run_);
  }
  void EndLine() { product_.reset(); }

 private:
  bool Runs(const FieldRow& row) const override { return row.opens || product_.has_value(); }
  bool LineOpen() const override { return product_.has_value(); }
  void Open(const FieldRow&) override { product_.reset(); }
  void Close(WorkingRecord) override { product_.reset(); }
  char* Bytes(const Target& target) override;
  uint8_t Convert(const FieldRow& row, uint32_t index, std::string_view text) override;
  uint8_t Store(const FieldRow& row) override;

  RunContext& run_;
  TaxCodeBuilder& taxCodes_;
  std::optional<schema::ProductRecord> product_;  // the product the open line prices
};

class TaxLines final : public SetupRecords {
 public:
  TaxLines(RunContext& run, TaxCodeBuilder& taxCodes) : run_(run), taxCodes_(taxCodes) {}

  uint8_t HandleTaxField(const Field& field) {
    return HandleSetupField(TaxLayout(), field.number, field.text, *this, run_);
  }
  uint8_t HandleTaxOnTaxField(const Field& field);
  uint8_t HandleTaxCodeField(const Field& field);
  // The reference count a tax code line's third field announces (0 when it is
  // missing or wrong): the line's references beyond it are too many.
  void AnnounceReferences(uint32_t count) { announcedReferences_ = count; }
  bool TaxOnTaxLineSeen() const { return taxOnTaxLineSeen_; }
  void EndLine() {
    taxLine_.reset();
    taxCodeLine_.reset();
  }

 private:
  bool Runs(const FieldRow& row) const override { return row.opens || taxLine_.has_value(); }
  bool LineOpen() const override { return taxLine_.has_value(); }
  void Open(const FieldRow&) override { taxLine_.reset(); }
  void Close(WorkingRecord) override { taxLine_.reset(); }
  char* Bytes(const Target& target) override;
  uint8_t Convert(const FieldRow& row, uint32_t index, std::string_view text) override;
  uint8_t Store(const FieldRow& row) override;

  uint8_t TaxReferenceField(std::string_view text, uint8_t newType);
  uint8_t TaxCodeField(std::string_view text);

  RunContext& run_;
  TaxCodeBuilder& taxCodes_;
  // A tax or tax-on-tax line's Tax record, and the tax-on-tax values put into
  // it with the last flag.
  std::optional<schema::TaxRecord> taxLine_;
  TaxOnTaxValues taxOnTax_{};
  bool taxOnTaxLineSeen_ = false;
  std::optional<schema::TaxCodeRecord> taxCodeLine_;
  uint32_t announcedReferences_ = 0;
};

}  // namespace trk::tqload
