/*
 * Backs the tax configuration view with two records from the program folder: the Config record, of
 * which only the tax structure is edited, and the single CfgTax record of twenty definitions.
 * Load() fills both, falling back to defaults. FormOf() turns them into the form and marks
 * out-of-range stored values as -1, so they are kept rather than forced onto a choice.
 * ChangeStructure() and Store() write the structure through StoreStructure(), which changes only
 * that field of the stored Config record; the definitions go through RewriteTaxConfig(). Failures
 * are shown on the Screen, not thrown.
 */
#include "office/core/tax_config.h"

#include <vector>

#include "office/core/messages.h"
#include "tqload/tax_check.h"

namespace trk::office {
namespace {

using schema::FileIndex;

// These counts bound every index taken from a form or a record; a value at or past them lies
// outside the choice lists.
constexpr int kTaxTypeCount = static_cast<int>(std::size(kTaxTypeChoices));
constexpr int kStructureCount = static_cast<int>(std::size(kTaxStructureChoices));

// A keyless file's one record is rewritten after reading it, so that the
// engine's current record is the one written.
uint8_t RewriteKeyless(uint16_t handle, const void* record, size_t size) {
  std::vector<uint8_t> stored(size);
  // A zero handle means CfgTax is not open, and the rewrite is then refused with OKV_PARAMETER
  // without touching the file.
  if (handle == 0) return OKV_PARAMETER;
  // The stored bytes go into a scratch buffer that is never used afterwards. A failed read is
  // returned before anything is written.
  const uint8_t rc = OKVReadRec(handle, stored.data());
  if (rc != OKV_SUCCESS) return rc;
  return OKVUpdateRec(handle, record);
}

}  // namespace

// Only the first nine definitions reach the form. A stored type of 7, past the four choices,
// becomes -1, and Store() then leaves that stored type unchanged.
TaxConfigForm TaxConfigController::FormOf() const {
  TaxConfigForm form;
  for (int i = 0; i < kEditableTaxes; ++i) {
    const schema::TaxDefinition& definition = taxConfig_.definition[i];
    form.taxes[i].type = definition.type < kTaxTypeCount ? definition.type : -1;
    form.taxes[i].label = schema::TextOf(definition.label);
  }
  form.structure = config_.taxStructure < kStructureCount ? config_.taxStructure : -1;
  return form;
}

// The session moves to the program folder first, which closes the files of whatever database
// folder was shown. Until a stored Config record is read, the structure is Standard USA.
// configLoaded_ tells StoreStructure whether a record was read.
TaxConfigForm TaxConfigController::Load() {
  session_.UseFolder(session_.ProgramFolder());
  schema::Catalogue& catalogue = session_.Catalogue();

  config_ = schema::DefaultConfigRecord();
  config_.taxStructure = schema::kStandardUSA;
  configLoaded_ = false;
  if (catalogue.OpenCatalogueFile(FileIndex::Config) == OKV_SUCCESS) {
    schema::ConfigRecord stored{};
    if (OKVReadRec(catalogue.Handle(FileIndex::Config), &stored) == OKV_SUCCESS) {
      config_ = stored;
      configLoaded_ = true;
    }
  }

  // The defaults follow the structure just read, so a missing or unreadable CfgTax shows that
  // structure's defaults. When the file is missing, those defaults are also stored as its record.
  taxConfig_ = schema::DefaultTaxConfigRecord(config_.taxStructure);
  if (catalogue.FileExists(FileIndex::CfgTax)) {
    uint8_t rc = catalogue.OpenCatalogueFile(FileIndex::CfgTax);
    // An open or read failure is shown, but Load still returns a form built from the defaults.
    if (rc != OKV_SUCCESS) {
      screen_.ShowMessage(Message(Msg::TaxConfigOpenFailed, rc));
    } else {
      schema::TaxConfigRecord stored{};
      rc = OKVReadRec(catalogue.Handle(FileIndex::CfgTax), &stored);
      if (rc == OKV_SUCCESS) {
        taxConfig_ = stored;
      } else {
        screen_.ShowMessage(Message(Msg::TaxConfigReadFailed, rc));
      }
    }
  } else {
    const uint8_t rc = catalogue.AddCatalogueRecord(FileIndex::CfgTax, &taxConfig_);
    if (rc != OKV_SUCCESS) screen_.ShowMessage(Message(Msg::TaxConfigDefaultFailed, rc));
  }
  return FormOf();
}

// config_ takes the new structure even if the write below fails, so a later ApplyDefaults with an
// invalid choice uses it.
void TaxConfigController::StoreStructure(uint8_t structure) {
  config_.taxStructure = structure;
  schema::Catalogue& catalogue = session_.Catalogue();
  uint8_t rc = OKV_SUCCESS;
  // The file check matters as well as configLoaded_. A Config file that exists but whose record
  // could not be read goes down the open, read and update path instead of getting a record added.
  if (!configLoaded_ && !catalogue.FileExists(FileIndex::Config)) {
    // No Config record yet: the structure starts one, as TQLoad would.
    rc = catalogue.AddCatalogueRecord(FileIndex::Config, &config_);
    configLoaded_ = rc == OKV_SUCCESS;
  } else {
    rc = catalogue.OpenCatalogueFile(FileIndex::Config);
    schema::ConfigRecord stored{};
    const uint16_t handle = catalogue.Handle(FileIndex::Config);
    // A failed open skips the read and update, and the code reaches the message below.
    if (rc == OKV_SUCCESS) rc = OKVReadRec(handle, &stored);
    if (rc == OKV_SUCCESS) {
      // Only the structure is this view's; the rest stays as stored.
      stored.taxStructure = structure;
      rc = OKVUpdateRec(handle, &stored);
      if (rc == OKV_SUCCESS) config_ = stored;
    }
  }
  if (rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::RecordUpdateFailed, schema::FileNameOf(FileIndex::Config), rc));
  }
}

// Out-of-range choices such as -1 are ignored without a message.
void TaxConfigController::ChangeStructure(int structure) {
  if (structure < 0 || structure >= kStructureCount) return;
  StoreStructure(static_cast<uint8_t>(structure));
}

bool TaxConfigController::RewriteTaxConfig() {
  const uint8_t rc =
      RewriteKeyless(session_.Catalogue().Handle(FileIndex::CfgTax), &taxConfig_, sizeof(taxConfig_));
  if (rc != OKV_SUCCESS) screen_.ShowMessage(Message(Msg::TaxConfigUpdateFailed, rc));
  return rc == OKV_SUCCESS;
}

// An out-of-range choice falls back to the structure in config_. All twenty definitions are
// replaced in memory and in CfgTax, but the structure is not stored here; the returned form shows
// the structure used.
TaxConfigForm TaxConfigController::ApplyDefaults(int structure) {
  if (structure < 0 || structure >= kStructureCount) structure = config_.taxStructure;
  taxConfig_ = schema::DefaultTaxConfigRecord(static_cast<uint8_t>(structure));
  RewriteTaxConfig();
  TaxConfigForm form = FormOf();
  form.structure = structure;
  return form;
}

// Every label is checked before any is copied, so a too-long label for tax #3 stores nothing at
// all. The limit is the label field's size less one byte. A type of -1 keeps the stored type,
// while each label is always written, even when it is empty.
bool TaxConfigController::Store(const TaxConfigForm& form) {
  for (int i = 0; i < kEditableTaxes; ++i) {
    if (form.taxes[i].label.size() > kTaxLabelLimit) {
      screen_.ShowMessage(Message(Msg::TaxLabelTooLong, i + 1, kTaxLabelLimit));
      return false;
    }
  }
  for (int i = 0; i < kEditableTaxes; ++i) {
    schema::TaxDefinition& definition = taxConfig_.definition[i];
    if (form.taxes[i].type >= 0 && form.taxes[i].type < kTaxTypeCount) {
      definition.type = static_cast<uint8_t>(form.taxes[i].type);
    }
    schema::SetText(definition.label, form.taxes[i].label);
  }
  // A failed rewrite is shown, but Store still goes on to store the structure and returns true.
  RewriteTaxConfig();
  if (form.structure >= 0 && form.structure < kStructureCount) StoreStructure(static_cast<uint8_t>(form.structure));
  return true;
}

// The check reads Tax and TaxCode from the session's current folder, which Load set to the program
// folder.
void TaxConfigController::CheckTaxes(const std::function<void(std::string_view)>& addLine) {
  tqload::CheckTaxes(session_.Catalogue(), addLine);
}

}  // namespace trk::office
