// Miscellaneous transaction and totalizer lines (see misc_lines.h).
#include "tqload/misc_lines.h"

#include <string>

namespace trk::tqload {

namespace {

using schema::SetText;
using schema::TextOf;

// The totalizer field whose text becomes the RAM card identity; every other totalizer field only
// counts toward the field limit.
constexpr uint32_t kRamCardField = 5;
// Key number passed to OKVReadRecEQ to find a MiscTran record by its code.
constexpr uint16_t kCodeKey = 1;

}  // namespace

// Only the field number one past the permitted count is tested. For example, with the compliance
// charge and without Corlan, field 39 passes, while field 40 logs TotalizerTooMany and returns
// kTooManyFields.
uint8_t MiscLines::HandleTotalizerField(const Field& field) {
  const schema::ConfigRecord& config = run_.config;
  const bool corlan = config.customFeature == schema::kFeatureCorlan;
  // 38 fields, 39 with the compliance charge, 42 under Corlan.
  const bool tooMany = (field.number == 39 && !corlan && !config.complianceCharge) ||
                       (field.number == 40 && !corlan) || (field.number == 43 && corlan);
  if (field.number == kRamCardField) return StoreRamCardId(field.text);
  if (!tooMany) return kFieldOk;
  run_.Log(Msg::TotalizerTooMany);
  return kTooManyFields;
}

// Reads the file's record without a key, treating SysDefs as holding one definitions record, or
// adds a zeroed one. It then writes the converted identity into that record and closes the file.
uint8_t MiscLines::StoreRamCardId(std::string_view text) {
  if (text.empty()) {
    run_.Log(Msg::RamCardEmpty);
    return kRequiredEmpty;
  }
  schema::Catalogue& catalogue = run_.Catalogue();
  const char* name = schema::FileNameOf(FileIndex::SysDefs);
  uint8_t rc = catalogue.OpenOrCreateCatalogueFile(FileIndex::SysDefs);
  if (rc != OKV_SUCCESS) {
    run_.Log(Msg::RamCardOpenFailed, name, rc);
    return rc;
  }
  const uint16_t handle = run_.Handle(FileIndex::SysDefs);
  schema::SystemDefinitionsRecord definitions{};
  rc = OKVReadRec(handle, &definitions);
  if (rc == OKV_RECORD_NOT_FOUND) {
    // Cleared before adding, so the new record starts from zero values.
    definitions = {};
    rc = catalogue.AddCatalogueRecord(FileIndex::SysDefs, &definitions);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::RamCardCreateDefaultFailed, name, rc);
      return rc;
    }
  } else if (rc != OKV_SUCCESS) {
    // Rewriting now would replace the ticket texts with an empty record.
    run_.Log(Msg::RamCardReadFailed, name, rc);
    catalogue.CloseCatalogueFile(FileIndex::SysDefs);
    return rc;
  }
  // The identity is limited to 10 characters; a longer or malformed text returns the conversion's
  // code without writing the record.
  rc = ConvertText(text, definitions.ramCardId, 10);
  if (rc != kFieldOk) {
    run_.Log(Msg::RamCardProblem, rc);
    return rc;
  }
  rc = OKVUpdateRec(handle, &definitions);
  if (rc != OKV_SUCCESS) run_.Log(Msg::RamCardUpdateFailed, name, rc);
  const uint8_t closeRc = catalogue.CloseCatalogueFile(FileIndex::SysDefs);
  if (closeRc != OKV_SUCCESS) run_.Log(Msg::RamCardCloseFailed, name, closeRc);
  // An update failure takes precedence over a close failure. If the update succeeds but the close
  // fails, the close code is returned; both are logged either way.
  return rc != OKV_SUCCESS ? rc : closeRc;
}

// Returning null for other records, or when no line is open, leaves the table with nowhere to
// write the value.
char* MiscLines::Bytes(const Target& target) {
  if (target.record != WorkingRecord::MiscTransaction || !misc_) return nullptr;
  return reinterpret_cast<char*>(&*misc_) + target.offset;
}

uint8_t MiscLines::Convert(const FieldRow& row, uint32_t index, std::string_view text) {
  switch (row.kind) {
    case FieldKind::MiscCode:
      return MiscTransactionCodeField(text);
    case FieldKind::TaxValues:
      // The tax position is row.limit plus the value's index in the row; for example, limit 1 and
      // index 2 give position 3. Runs admits a non-opening row only while misc_ holds a record, so
      // misc_ can be dereferenced here.
      return taxCodes_.ConvertTaxValue(row.limit + static_cast<int>(index), text, misc_->taxCode,
                                       TaxRangeRule::ByDefinition);
    default:
      return kFieldOk;
  }
}

// Writes the whole record back after each row that stores, so values already converted are kept
// even if a later field fails.
uint8_t MiscLines::Store(const FieldRow& row) {
  const uint8_t rc = OKVUpdateRec(run_.Handle(FileIndex::MiscTran), &*misc_);
  if (rc != OKV_SUCCESS) run_.Log(row.thenFailure, schema::FileNameOf(FileIndex::MiscTran), rc);
  return rc;
}

uint8_t MiscLines::MiscTransactionCodeField(std::string_view text) {
  if (text.empty()) {
    run_.Log(Msg::MiscCodeEmpty);
    return kRequiredEmpty;
  }
  // Eight characters plus a zero terminator; the zero fill keeps shorter codes terminated.
  char code[9] = {};
  uint8_t rc = ConvertText(text, code, 8);
  if (rc != kFieldOk) {
    run_.Log(Msg::MiscCodeProblem, rc);
    return rc;
  }
  schema::Catalogue& catalogue = run_.Catalogue();
  const char* name = schema::FileNameOf(FileIndex::MiscTran);
  rc = catalogue.OpenOrCreateCatalogueFile(FileIndex::MiscTran);
  if (rc != OKV_SUCCESS) {
    run_.Log(Msg::MiscOpenFailed, name, rc);
    return rc;
  }
  schema::MiscTranRecord misc{};
  rc = OKVReadRecEQ(run_.Handle(FileIndex::MiscTran), kCodeKey, code, &misc);
  if (rc == OKV_RECORD_NOT_FOUND) {
    // The name never comes from the text file; the office edits it.
    misc = {};
    SetText(misc.name, "MiscTran code " + std::string(TextOf(code)));
    SetText(misc.code, TextOf(code));
    rc = catalogue.AddCatalogueRecord(FileIndex::MiscTran, &misc);
    if (rc != OKV_SUCCESS) {
      run_.Log(Msg::MiscCreateFailed, name, TextOf(code), rc);
      return rc;
    }
    run_.Log(Msg::MiscCreated, name, TextOf(code));
  } else if (rc != OKV_SUCCESS) {
    run_.Log(Msg::MiscReadFailed, TextOf(code), name, rc);
    return rc;
  }
  // misc_ is set only when the code was read or created. Any earlier return leaves the line
  // closed, so the table skips the line's later fields.
  misc_ = misc;
  return kFieldOk;
}

}  // namespace trk::tqload
