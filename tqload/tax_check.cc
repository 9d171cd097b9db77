// The tax-on-tax check over "Tax.zdb" and "TaxCode.zdb" (see tax_check.h).
#include "tqload/tax_check.h"

#include "tqload/run_context.h"

namespace trk::tqload {

namespace {

using schema::TextOf;

// Sets bits 0 to 18, one per position 1 to 19. Bit k-1 stands for position k.
constexpr uint32_t kPositionMaskAll = (1u << 19) - 1;  // positions 1 to 19

// For each position that holds a reference, the Tax record is read by that reference. A missing
// tax or a failed read is logged, and the walk moves on to the next position rather than stopping.
void CheckTaxCodeRecord(RunContext& run, const schema::TaxCodeRecord& code) {
  const char* codeFile = schema::FileNameOf(FileIndex::TaxCode);
  const char* taxFile = schema::FileNameOf(FileIndex::Tax);
  const std::string_view codeText = TextOf(code.code);
  for (int k = 1; k <= schema::kTaxCodePositions; ++k) {
    const std::string_view reference = TextOf(code.reference[k - 1]);
    if (reference.empty()) continue;
    schema::TaxRecord tax{};
    const uint8_t rc = OKVReadRecEQ(run.Handle(FileIndex::Tax), 0, code.reference[k - 1], &tax);
    if (rc == OKV_RECORD_NOT_FOUND) {
      run.Log(Msg::CheckMissingTax, codeFile, codeText, taxFile, reference);
      continue;
    }
    if (rc != OKV_SUCCESS) {
      run.Log(Msg::CheckReadTaxFailed, taxFile, reference, rc);
      continue;
    }
    if (tax.type != schema::kTaxOnTax) continue;
    // A tax-on-tax may only apply to taxes in earlier positions.
    const uint32_t ownAndLater = kPositionMaskAll & ~((1u << (k - 1)) - 1);
    // Position 1 has no earlier taxes, so a tax-on-tax there is reported whatever its mask.
    if (k == 1) {
      run.Log(Msg::CheckFirstPosition, codeFile, codeText, taxFile);
    } else if (k <= 19 && (tax.taxOnTaxMask & ownAndLater) != 0) {
      run.Log(Msg::CheckInvalidLocation, codeFile, codeText, taxFile, reference);
    } else {
      continue;
    }
    // Follows either finding, so each reported position gets one follow-up message.
    run.Log(Msg::CheckFollowUp, taxFile, codeFile);
  }
}

}  // namespace

// In the office variant, a file that cannot be opened ends the check at once. Other variants log
// nothing about it and go on.
void CheckTaxOnTax(RunContext& run) {
  const bool office = run.GetVariant() == Variant::Office;
  run.Log(Msg::CheckStart);
  for (const FileIndex index : {FileIndex::Tax, FileIndex::TaxCode}) {
    const uint8_t rc = run.Catalogue().OpenCatalogueFile(index);
    if (rc != OKV_SUCCESS && office) {
      run.Log(Msg::CheckOpenFailed, schema::FileNameOf(index), rc);
      return;
    }
  }
  const char* codeFile = schema::FileNameOf(FileIndex::TaxCode);
  const uint16_t handle = run.Handle(FileIndex::TaxCode);
  schema::TaxCodeRecord code{};
  uint8_t rc = OKVReadRecLO(handle, 0, &code);
  // Not-found on the first read means an empty file, so the walk ends without a message.
  if (rc != OKV_SUCCESS && rc != OKV_RECORD_NOT_FOUND) run.Log(Msg::CheckReadFirstFailed, codeFile, rc);
  // Walks key 0 in order until not-found marks the end or a read error is logged.
  while (rc == OKV_SUCCESS) {
    CheckTaxCodeRecord(run, code);
    rc = OKVReadRecNX(handle, 0, &code);
    if (rc != OKV_SUCCESS && rc != OKV_RECORD_NOT_FOUND) run.Log(Msg::CheckReadNextFailed, codeFile, rc);
  }
  // Outside the office variant, the files stay open and no completion message is logged.
  if (!office) return;
  for (const FileIndex index : {FileIndex::Tax, FileIndex::TaxCode}) {
    const uint8_t closeRc = run.Catalogue().CloseCatalogueFile(index);
    if (closeRc != OKV_SUCCESS) run.Log(Msg::CheckCloseFailed, schema::FileNameOf(index), closeRc);
  }
  run.Log(Msg::CheckComplete);
}


// Builds an office-variant run around the caller's catalogue, so every message goes to `sink` and
// the files are closed at the end.
void CheckTaxes(schema::Catalogue& catalogue, const std::function<void(std::string_view)>& sink) {
  try {
    RunContext run(catalogue, Variant::Office, sink);
    CheckTaxOnTax(run);
  } catch (...) {
    // Only memory exhaustion gets here; the check has nothing to leave behind.
  }
}

}  // namespace trk::tqload
