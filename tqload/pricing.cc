// Base price, tax, tax-on-tax and tax code lines (see pricing_lines.h).
#include <cstring>

#include "tqload/pricing_lines.h"

namespace trk::tqload {

namespace {

using schema::SetText;
using schema::TextOf;

// Longest code or reference in characters; the matching buffers have one byte more for the
// terminator.
constexpr size_t kCodeMax = 8;

}  // namespace

char* BasePriceLines::Bytes(const Target& target) {
  if (target.record != WorkingRecord::Product || !product_) return nullptr;
  return reinterpret_cast<char*>(&*product_) + target.offset;
}

uint8_t BasePriceLines::Convert(const FieldRow& row, uint32_t index, std::string_view text) {
  if (row.kind == FieldKind::TaxValues) {
    // Unlike miscellaneous lines, base price tax values are range-checked by position.
    return taxCodes_.ConvertTaxValue(row.limit + static_cast<int>(index), text, product_->taxCode,
                                     TaxRangeRule::ByPosition);
  }
  if (row.kind != FieldKind::ProductCode) return kFieldOk;
  if (text.empty()) {
    run_.Log(Msg::BasePriceProductEmpty);
    return kRequiredEmpty;
  }
  // Trailing spaces are dropped before the length check. "ABC   " becomes "ABC"; all spaces become
  // empty and give kRequiredEmpty logged as a problem, not as BasePriceProductEmpty; nine
  // characters give kOutOfRange.
  const std::string_view code = TrimTrailingSpaces(text);
  schema::ProductRecord product{};
  uint8_t rc = code.empty() ? kRequiredEmpty : code.size() > kCodeMax ? kOutOfRange : kFieldOk;
  // ReadOrCreateProduct logs its own failures, so a failure there is reported twice: once by it
  // and once as BasePriceProductProblem.
  if (rc == kFieldOk) rc = ReadOrCreateProduct(run_, code, product);
  if (rc != kFieldOk) {
    run_.Log(Msg::BasePriceProductProblem, rc);
    return rc;
  }
  product_ = product;
  return kFieldOk;
}

uint8_t BasePriceLines::Store(const FieldRow& row) {
  const uint8_t rc = OKVUpdateRec(run_.Handle(FileIndex::Product), &*product_);
  if (rc != OKV_SUCCESS) run_.Log(row.thenFailure, rc);
  return rc;
}

char* TaxLines::Bytes(const Target& target) {
  // Tax-on-tax values go to taxOnTax_ even without an open Tax record; Store copies them into the
  // record with the flags row.
  if (target.record == WorkingRecord::TaxOnTaxValues) return reinterpret_cast<char*>(&taxOnTax_) + target.offset;
  if (target.record != WorkingRecord::Tax || !taxLine_) return nullptr;
  return reinterpret_cast<char*>(&*taxLine_) + target.offset;
}

uint8_t TaxLines::HandleTaxOnTaxField(const Field& field) {
  taxOnTaxLineSeen_ = true;
  return HandleSetupField(TaxOnTaxLayout(), field.number, field.text, *this, run_);
}

uint8_t TaxLines::Convert(const FieldRow& row, uint32_t index, std::string_view text) {
  switch (row.kind) {
    case FieldKind::TaxReference:
      // The mask is cleared when a tax-on-tax line's reference is read, so flags from an earlier
      // line are not carried over.
      if (row.limit == schema::kTaxOnTax) taxOnTax_.mask = 0;
      return TaxReferenceField(text, row.limit);
    case FieldKind::TaxRateByType: {
      // A percent rate has three decimals, a per-unit rate four.
      FieldRow ranged = row;
      ranged.kind = FieldKind::Amount;
      // For example, a percent tax accepts -99.999 to 99.999, and any other type accepts -99.9999
      // to 99.9999.
      ranged.maximum = taxLine_->type == schema::kTaxPercent ? 99.999 : 99.9999;
      ranged.minimum = -ranged.maximum;
      return ConvertValueField(ranged, index, text, Bytes(row.target), run_);
    }
    case FieldKind::TaxOnTaxFlags: {
      FieldRow flagRow = row;
      flagRow.kind = FieldKind::SmallWhole;
      uint8_t flag = 0;
      const uint8_t rc = ConvertValueField(flagRow, 0, text, reinterpret_cast<char*>(&flag), run_);
      // Each flag sets the bit of its index; for example, a non-zero flag at index 3 ORs 8 into
      // the mask, and zero leaves the bit clear.
      if (rc == kFieldOk && flag) taxOnTax_.mask |= 1u << index;
      return rc;
    }
    default:
      return kFieldOk;
  }
}

// newType is used only when the reference is new; an existing Tax record keeps its type.
uint8_t TaxLines::TaxReferenceField(std::string_view text, uint8_t newType) {
  if (text.empty()) {
    run_.Log(Msg::TaxReferenceEmpty);
    return kRequiredEmpty;
  }
  char reference[9] = {};
  uint8_t rc = ConvertText(text, reference, kCodeMax);
  if (rc != kFieldOk) {
    run_.Log(Msg::TaxReferenceProblem, rc);
    return rc;
  }
  schema::Catalogue& catalogue = run_.Catalogue();
  const char* name = schema::FileNameOf(FileIndex::Tax);
  schema::TaxRecord tax{};
  rc = catalogue.OpenOrCreateCatalogueFile(FileIndex::Tax);
  // The read runs only if the open succeeded; otherwise the open's code falls through to the
  // read-failure message.
  if (rc == OKV_SUCCESS) rc = OKVReadRecEQ(run_.Handle(FileIndex::Tax), 0, reference, &tax);
  if (rc == OKV_RECORD_NOT_FOUND) {
    tax = {};
    SetText(tax.reference, TextOf(reference));
    tax.type = newType;
    rc = catalogue.AddCatalogueRecord(FileIndex::Tax, &tax);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::TaxReferenceCreateFailed, name, TextOf(reference), rc);
      return rc;
    }
    // A new tax is remembered at once, so the tax code builder knows it before the line is stored.
    taxCodes_.RememberTax(tax);
  } else if (rc != OKV_SUCCESS) {
    run_.Log(Msg::TaxReferenceReadFailed, TextOf(reference), name, rc);
    return rc;
  }
  taxLine_ = tax;
  return kFieldOk;
}

uint8_t TaxLines::Store(const FieldRow& row) {
  if (row.kind == FieldKind::TaxOnTaxFlags) {
    // The flags row is the tax-on-tax line's last stored row, so only then are the collected mask,
    // label and rate copied into the record.
    taxLine_->taxOnTaxMask = taxOnTax_.mask;
    SetText(taxLine_->label, TextOf(taxOnTax_.label));
    taxLine_->rate = taxOnTax_.rate;
  }
  const uint8_t rc = OKVUpdateRec(run_.Handle(FileIndex::Tax), &*taxLine_);
  if (rc != OKV_SUCCESS) {
    // Dropping the record closes the line, so Runs skips its remaining rows.
    taxLine_.reset();
    run_.Log(row.thenFailure, schema::FileNameOf(FileIndex::Tax), rc);
  } else {
    taxCodes_.RememberTax(*taxLine_);
  }
  return rc;
}

uint8_t TaxLines::TaxCodeField(std::string_view text) {
  // Cleared first, so any failure below leaves the line closed and its later fields return
  // kFieldOk unread.
  taxCodeLine_.reset();
  if (text.empty()) {
    run_.Log(Msg::TaxCodeCodeEmpty);
    return kRequiredEmpty;
  }
  char code[9] = {};
  uint8_t rc = ConvertText(text, code, kCodeMax);
  if (rc != kFieldOk) {
    run_.Log(Msg::TaxCodeCodeProblem, rc);
    return rc;
  }
  schema::Catalogue& catalogue = run_.Catalogue();
  const char* name = schema::FileNameOf(FileIndex::TaxCode);
  schema::TaxCodeRecord record{};
  rc = catalogue.OpenOrCreateCatalogueFile(FileIndex::TaxCode);
  if (rc == OKV_SUCCESS) rc = OKVReadRecEQ(run_.Handle(FileIndex::TaxCode), 0, code, &record);
  if (rc == OKV_SUCCESS) {
    // The line gives the code's references anew.
    std::memset(record.reference, 0, sizeof record.reference);
  } else if (rc == OKV_RECORD_NOT_FOUND) {
    record = {};
    SetText(record.code, TextOf(code));
    rc = catalogue.AddCatalogueRecord(FileIndex::TaxCode, &record);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::TaxCodeCreateFailed, name, TextOf(code), rc);
      return rc;
    }
    taxCodes_.RememberTaxCode(record);
  } else {
    run_.Log(Msg::TaxCodeReadFailed, TextOf(code), name, rc);
    return rc;
  }
  taxCodeLine_ = record;
  return kFieldOk;
}

// A tax code line: its code (field 4), then up to 20 references, each one
// stored as soon as it is read.
uint8_t TaxLines::HandleTaxCodeField(const Field& field) {
  const std::string_view text = field.text;
  if (field.number == 4) return TaxCodeField(text);
  if (!taxCodeLine_) return kFieldOk;
  const char* name = schema::FileNameOf(FileIndex::TaxCode);
  const std::string_view code = TextOf(taxCodeLine_->code);
  const uint32_t position = field.number - 4;
  // References start at field 5 as position 1. For example, with announcedReferences_ 3, fields 5
  // and 6 pass and field 7 is refused, closing the line. Positions beyond kTaxCodePositions are
  // refused too.
  if (field.number > announcedReferences_ + 3 || position > schema::kTaxCodePositions) {
    run_.Log(Msg::TaxCodeTooManyReferences, name, code);
    taxCodeLine_.reset();
    return kTooManyFields;
  }
  char (&reference)[9] = taxCodeLine_->reference[position - 1];
  uint8_t rc = kFieldOk;
  if (text.empty()) {
    // An empty field clears that reference slot rather than leaving the old value.
    std::memset(reference, 0, sizeof reference);
  } else if ((rc = ConvertText(text, reference, kCodeMax)) != kFieldOk) {
    run_.Log(Msg::TaxCodeReferenceProblem, text, name, code, rc);
    taxCodeLine_.reset();
    return rc;
  }
  // Each reference is written as soon as it is read, so references written before a later failure
  // stay in the file.
  rc = OKVUpdateRec(run_.Handle(FileIndex::TaxCode), &*taxCodeLine_);
  if (rc != OKV_SUCCESS) {
    run_.Log(Msg::TaxCodeUpdateFailed, name, code, rc);
    taxCodeLine_.reset();
    return rc;
  }
  taxCodes_.RememberTaxCode(*taxCodeLine_);
  return kFieldOk;
}

}  // namespace trk::tqload
