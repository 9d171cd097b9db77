/*
 * Turns the nine tax values of a priced line into Tax records and one TaxCode record, reusing
 * records that match by content and adding new ones under the next free numeric reference or code.
 * PrepareTaxFiles must run first. It opens or recreates both files and fills taxList_ and
 * taxCodeList_, which then mirror the files and drive nextTaxReference_ and nextTaxCode_.
 * ConvertTaxValue fills workingTax_ for each position, finds or adds it, and writes its reference
 * into workingTaxCode_. Position 9 then finds or adds the finished code and copies it into the
 * line's target. A failed position drops workingTaxCode_, so the line's later positions return OK
 * without work. In general-ledger mode, position 1 is instead a tax code looked up, or created,
 * directly.
 */
#include "tqload/tax_codes.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

namespace trk::tqload {

namespace {

using schema::SetText;
using schema::TextOf;

constexpr size_t kCodeMax = 8;
constexpr uint32_t kLargestCodeNumber = 99999999;  // eight digits fill a code field

// A reference or code that reads as a decimal number.
bool DecimalNumber(std::string_view text, uint32_t& value) {
  // At most nine digits keeps the value at or below 999999999, which fits in uint32_t without
  // overflow. Leading zeros are accepted, so "0100" gives 100, while "12a" returns false.
  if (text.empty() || text.size() > 9) return false;
  value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return true;
}

// The taxes that a generated tax-on-tax applies to, by its position on the line.
uint32_t GeneratedTaxOnTaxMask(uint8_t structure, int position) {
  // Under the bit k-1 reading of the mask, 15 sets positions 1 to 4, 31 positions 1 to 5, 14
  // positions 2 to 4 and 30 positions 2 to 5. Other positions and structures get 0, which
  // FindOrAddTax logs as uninitialised after adding the tax.
  if (position == 5) return 15;
  if (position == 6) return structure == schema::kCanadian ? 15 : structure == schema::kCanadianCarbon ? 14 : 0;
  if (position == 8) return structure == schema::kCanadian ? 31 : structure == schema::kCanadianCarbon ? 30 : 0;
  return 0;
}

// Base price lines range-check tax values by position, not by tax definition.
bool PercentByPosition(int position) {
  // These positions take the percent range of ±99.999. All others take the per-unit range of
  // ±99.9999.
  return position == 1 || position == 3 || position == 5 || position == 6 || position == 8;
}

// Every type other than per unit and surcharge is range-checked as a percent.
bool PercentByType(uint8_t type) { return type != schema::kTaxPerUnit && type != schema::kTaxSurcharge; }

// Only the nine reference slots are compared, byte for byte, so a found code keeps its own code
// text.
bool SameReferences(const schema::TaxCodeRecord& a, const schema::TaxCodeRecord& b) {
  return std::memcmp(a.reference, b.reference, sizeof a.reference) == 0;
}

// The reference is not compared, so a new value matches any known tax with the same type, rate,
// mask and label. The rates must be exactly equal.
bool SameTax(const schema::TaxRecord& a, const schema::TaxRecord& b) {
  const double rateA = a.rate;
  const double rateB = b.rate;
  return a.type == b.type && rateA == rateB && a.taxOnTaxMask == b.taxOnTaxMask && TextOf(a.label) == TextOf(b.label);
}

template <typename Record>
Msg AllocationMessage(const std::vector<Record>& list, Msg first, Msg second, Msg other) {
  return list.empty() ? first : list.size() == 1 ? second : other;
}

}  // namespace

// The counters and lists are reset first, so a repeated call starts afresh. If either file is
// missing or fails to open, both are deleted and recreated in the order of `steps`, and the lists
// stay empty. The first failing step sets the error flag and returns before safe writes are set.
void TaxCodeBuilder::PrepareTaxFiles() {
  schema::Catalogue& catalogue = run_.Catalogue();
  nextTaxReference_ = 1000;
  nextTaxCode_ = 100;
  taxList_.clear();
  taxCodeList_.clear();
  const bool usable = catalogue.FileExists(FileIndex::Tax) && catalogue.FileExists(FileIndex::TaxCode) &&
                      catalogue.OpenCatalogueFile(FileIndex::Tax) == OKV_SUCCESS &&
                      catalogue.OpenCatalogueFile(FileIndex::TaxCode) == OKV_SUCCESS;
  if (!usable) {
    struct Step {
      FileIndex index;
      bool create;
      Msg failure;
    };
    const Step steps[] = {
        {FileIndex::Tax, false, Msg::DeleteTaxFileFailed},
        {FileIndex::Tax, true, Msg::CreateTaxFileFailed},
        {FileIndex::TaxCode, false, Msg::DeleteTaxCodeFileFailed},
        {FileIndex::TaxCode, true, Msg::CreateTaxCodeFileFailed},
    };
    for (const Step& step : steps) {
      const uint8_t rc = step.create ? catalogue.OpenOrCreateCatalogueFile(step.index)
                                     : catalogue.DeleteCatalogueFile(step.index);
      if (rc != OKV_SUCCESS) {
        run_.SetErrorFlag();
        run_.Log(step.failure, rc);
        return;
      }
    }
  }
  // Safe-write failures are logged but do not stop the preparation.
  uint8_t rc = OKVSetSafeWrites(run_.Handle(FileIndex::Tax), 0);
  if (rc != OKV_SUCCESS) run_.Log(Msg::TaxSafeWritesFailed, rc);
  rc = OKVSetSafeWrites(run_.Handle(FileIndex::TaxCode), 0);
  if (rc != OKV_SUCCESS) run_.Log(Msg::TaxCodeSafeWritesFailed, rc);
  if (usable) LoadTaxLists();
}

uint8_t TaxCodeBuilder::LoadTaxLists() {
  const uint16_t taxHandle = run_.Handle(FileIndex::Tax);
  schema::TaxRecord tax{};
  // Reading stops at the first result other than success, whether that is the normal end or an
  // error.
  for (uint8_t rc = OKVReadRecLO(taxHandle, 0, &tax); rc == OKV_SUCCESS; rc = OKVReadRecNX(taxHandle, 0, &tax)) {
    try {
      RememberTax(tax);
    } catch (const std::bad_alloc&) {
      run_.SetErrorFlag();
      run_.Log(Msg::AllocTax);
      return OKV_NO_MEMORY;
    }
  }
  const uint16_t codeHandle = run_.Handle(FileIndex::TaxCode);
  schema::TaxCodeRecord code{};
  for (uint8_t rc = OKVReadRecLO(codeHandle, 0, &code); rc == OKV_SUCCESS; rc = OKVReadRecNX(codeHandle, 0, &code)) {
    try {
      RememberTaxCode(code);
    } catch (const std::bad_alloc&) {
      run_.SetErrorFlag();
      run_.Log(Msg::AllocTaxCode);
      return OKV_NO_MEMORY;
    }
  }
  return OKV_SUCCESS;
}

// An entry with the same reference is overwritten, so the list holds one record per reference.
// Example: with nextTaxReference_ at 1000, reference "1500" moves it to 1501, while "900" or a
// non-numeric reference leaves it unchanged.
void TaxCodeBuilder::RememberTax(const schema::TaxRecord& tax) {
  const auto same = std::find_if(taxList_.begin(), taxList_.end(), [&tax](const schema::TaxRecord& known) {
    return TextOf(known.reference) == TextOf(tax.reference);
  });
  if (same != taxList_.end()) {
    *same = tax;
  } else {
    taxList_.push_back(tax);
  }
  uint32_t number = 0;
  if (DecimalNumber(TextOf(tax.reference), number) && number >= nextTaxReference_) nextTaxReference_ = number + 1;
}

void TaxCodeBuilder::RememberTaxCode(const schema::TaxCodeRecord& code) {
  const auto same = std::find_if(taxCodeList_.begin(), taxCodeList_.end(), [&code](const schema::TaxCodeRecord& known) {
    return TextOf(known.code) == TextOf(code.code);
  });
  if (same != taxCodeList_.end()) {
    *same = code;
  } else {
    taxCodeList_.push_back(code);
  }
  uint32_t number = 0;
  if (DecimalNumber(TextOf(code.code), number) && number >= nextTaxCode_) nextTaxCode_ = number + 1;
}

// A tax already known by content is read back from the file under its reference, so workingTax_
// holds the stored record. If that read fails, the list's copy is used and the call still
// succeeds.
uint8_t TaxCodeBuilder::FindOrAddTax() {
  schema::Catalogue& catalogue = run_.Catalogue();
  const char* name = schema::FileNameOf(FileIndex::Tax);
  const auto same = std::find_if(taxList_.begin(), taxList_.end(),
                                 [this](const schema::TaxRecord& known) { return SameTax(known, workingTax_); });
  if (same != taxList_.end()) {
    const schema::TaxRecord known = *same;
    catalogue.OpenCatalogueFile(FileIndex::Tax);
    const uint8_t rc = OKVReadRecEQ(run_.Handle(FileIndex::Tax), 0, known.reference, &workingTax_);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::ReadMatchingTaxFailed, name, rc);
      workingTax_ = known;  // the run's own copy names the same reference
    }
    return OKV_SUCCESS;
  }
  // New references must fit the eight-digit field, so numbers past 99999999 give kOutOfRange.
  if (nextTaxReference_ > kLargestCodeNumber) return kOutOfRange;
  // The number is used up before the record is written, so a failed add leaves it unused rather
  // than handing it out twice.
  SetText(workingTax_.reference, std::to_string(nextTaxReference_++));
  try {
    // The record is pushed before the file add, so an allocation failure leaves the file
    // untouched. A failed add pops it again, keeping the list in step with the file.
    taxList_.push_back(workingTax_);
  } catch (const std::bad_alloc&) {
    run_.Log(AllocationMessage(taxList_, Msg::AllocFirstTax, Msg::AllocSecondTax, Msg::AllocTax));
    return kAllocationFailed;
  }
  const uint8_t rc = catalogue.AddCatalogueRecord(FileIndex::Tax, &workingTax_);
  if (rc != OKV_SUCCESS) {
    run_.Log(Msg::CreateTaxFailed, name, rc);
    taxList_.pop_back();
    return rc;
  }
  // The tax is still added when its mask is empty, with only a message logged.
  if (workingTax_.type == schema::kTaxOnTax && workingTax_.taxOnTaxMask == 0) {
    run_.Log(Msg::TaxOnTaxUninitialised, name, TextOf(workingTax_.reference));
  }
  return OKV_SUCCESS;
}

// Same find-or-add pattern as FindOrAddTax, matched on the nine references alone. The found or
// newly coded record comes back in `code`.
uint8_t TaxCodeBuilder::FindOrAddTaxCode(schema::TaxCodeRecord& code) {
  schema::Catalogue& catalogue = run_.Catalogue();
  const auto same = std::find_if(taxCodeList_.begin(), taxCodeList_.end(), [&code](const schema::TaxCodeRecord& known) {
    return SameReferences(known, code);
  });
  if (same != taxCodeList_.end()) {
    const schema::TaxCodeRecord known = *same;
    catalogue.OpenCatalogueFile(FileIndex::TaxCode);
    const uint8_t rc = OKVReadRecEQ(run_.Handle(FileIndex::TaxCode), 0, known.code, &code);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::ReadMatchingTaxCodeFailed, rc);
      code = known;
    }
    return OKV_SUCCESS;
  }
  if (nextTaxCode_ > kLargestCodeNumber) return kOutOfRange;
  SetText(code.code, std::to_string(nextTaxCode_++));
  try {
    taxCodeList_.push_back(code);
  } catch (const std::bad_alloc&) {
    run_.Log(AllocationMessage(taxCodeList_, Msg::AllocFirstTaxCode, Msg::AllocSecondTaxCode, Msg::AllocTaxCode));
    return kAllocationFailed;
  }
  const uint8_t rc = catalogue.AddCatalogueRecord(FileIndex::TaxCode, &code);
  if (rc != OKV_SUCCESS) {
    run_.Log(Msg::CreateTaxCodeFailed, rc);
    taxCodeList_.pop_back();
  }
  return rc;
}

// The code, up to 8 characters, goes into a zeroed 9-byte buffer and reaches the target before the
// file is checked. The line therefore keeps the code even when the lookup or creation fails. A
// missing code is added as a record with only its code set.
uint8_t TaxCodeBuilder::ConvertLedgerTaxCode(std::string_view text, char (&taxCodeTarget)[9]) {
  if (text.empty()) {
    run_.Log(Msg::TaxCodeEmpty);
    return kRequiredEmpty;
  }
  char code[9] = {};
  uint8_t rc = ConvertText(text, code, kCodeMax);
  if (rc != kFieldOk) {
    run_.Log(Msg::TaxCodeProblem, rc);
    return rc;
  }
  std::memcpy(taxCodeTarget, code, sizeof code);
  schema::Catalogue& catalogue = run_.Catalogue();
  rc = catalogue.OpenOrCreateCatalogueFile(FileIndex::TaxCode);
  schema::TaxCodeRecord record{};
  // The read runs only if the open worked. Otherwise rc holds the open failure, which is logged as
  // a read failure.
  if (rc == OKV_SUCCESS) rc = OKVReadRecEQ(run_.Handle(FileIndex::TaxCode), 0, code, &record);
  if (rc == OKV_RECORD_NOT_FOUND) {
    record = {};
    SetText(record.code, TextOf(code));
    rc = catalogue.AddCatalogueRecord(FileIndex::TaxCode, &record);
    if (rc != OKV_SUCCESS) run_.Log(Msg::LedgerTaxCodeCreateFailed, rc);
  } else if (rc != OKV_SUCCESS) {
    run_.Log(Msg::LedgerTaxCodeReadFailed, rc);
  }
  return rc;
}

uint8_t TaxCodeBuilder::ConvertTaxValue(int position, std::string_view text, char (&taxCodeTarget)[9],
                                        TaxRangeRule rule) {
  // In ledger mode, positions 2 to 9 are accepted without any work.
  if (run_.GeneralLedgerMode()) return position == 1 ? ConvertLedgerTaxCode(text, taxCodeTarget) : kFieldOk;
  // Position 1 starts a fresh tax code and discards any unfinished one from before.
  if (position == 1) workingTaxCode_.emplace();
  if (!workingTaxCode_) return kFieldOk;  // an earlier position ended this tax code
  const bool byPosition = rule == TaxRangeRule::ByPosition;
  if (text.empty()) {
    run_.Log(byPosition ? Msg::BasePriceTaxEmpty : Msg::TaxFieldEmpty);
    workingTaxCode_.reset();
    return kRequiredEmpty;
  }
  const schema::TaxDefinition& definition = run_.taxConfig.definition[position - 1];
  // Cleared so that a reference or mask left from an earlier position cannot leak into the content
  // match.
  workingTax_ = {};
  workingTax_.type = definition.type;
  SetText(workingTax_.label, TextOf(definition.label));
  const bool percent = byPosition ? PercentByPosition(position) : PercentByType(definition.type);
  double rate = 0;
  uint8_t rc = percent ? ConvertDouble(text, -99.999, 99.999, rate) : ConvertDouble(text, -99.9999, 99.9999, rate);
  if (rc != kFieldOk) {
    const Msg problem = byPosition ? (percent ? Msg::BasePricePercentTaxProblem : Msg::BasePricePerUnitTaxProblem)
                                   : (percent ? Msg::PercentTaxProblem : Msg::PerUnitTaxProblem);
    run_.Log(problem, rc);
    workingTaxCode_.reset();
    return rc;
  }
  workingTax_.rate = rate;
  if (definition.type == schema::kTaxOnTax) {
    workingTax_.taxOnTaxMask = GeneratedTaxOnTaxMask(run_.config.taxStructure, position);
  }
  rc = FindOrAddTax();
  if (rc != OKV_SUCCESS) {
    workingTaxCode_.reset();
    return rc;
  }
  SetText(workingTaxCode_->reference[position - 1], TextOf(workingTax_.reference));
  // Positions 1 to 8 only record their reference. The code is looked up once the ninth arrives.
  if (position < 9) return kFieldOk;
  // Copied and reset before the lookup, so the next line starts without a working code even if
  // this lookup fails.
  schema::TaxCodeRecord code = *workingTaxCode_;
  workingTaxCode_.reset();
  rc = FindOrAddTaxCode(code);
  if (rc == OKV_SUCCESS) SetText(taxCodeTarget, TextOf(code.code));
  return rc;
}

}  // namespace trk::tqload
