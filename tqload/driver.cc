// The conversion driver: configuration records, the per-run files, reading the
// source with progress, and the close-down; and the exported TQLoadRun.
#include <sys/stat.h>

#include <cstdio>
#include <memory>
#include <optional>

#include "platform/platform.h"
#include "schema/database_folder.h"
#include "tqload/conversion.h"
#include "tqload/tax_check.h"
#include "tqload/tqload.h"

extern "C" const char* const verTQLoad = "v1.24";

namespace trk::tqload {

namespace {

using FilePtr = std::unique_ptr<std::FILE, decltype(&std::fclose)>;

// The four files rebuilt on each run. PrepareFiles deletes them, then opens or creates them, and
// AfterLastLine closes them. Of the four, only a Dispatch or Tank open failure can stop a Console
// run.
constexpr FileIndex kPerRunFiles[] = {FileIndex::CustAcct, FileIndex::Customer, FileIndex::Dispatch, FileIndex::Tank};

// Progress is reported in steps of characters: ten per step, or for a long file
// as many as keep the position within 32767.
struct ProgressSteps {
  static constexpr uint64_t kLongFile = 327670;
  static constexpr uint32_t kMaxRange = 32767;

  // Worked numbers: a 1,000-character file gives range 100 and step 10. A 655,340-character file
  // is past kLongFile, so it gives range 32767 and step 655340 / 32767 = 20. An empty file gives
  // range 0 and step 10.
  explicit ProgressSteps(uint64_t length)
      : range(length > kLongFile ? kMaxRange : static_cast<uint32_t>(length / 10)),
        step(length > kLongFile ? length / kMaxRange : 10) {}

  uint32_t range;
  uint64_t step;
};

// Feeds the reader in slices that end on progress step boundaries, so every boundary is seen by
// the modulo test below.
class SourceFeeder {
 public:
  SourceFeeder(DispatchTextReader& reader, const RunContext& run) : reader_(reader), run_(run) {}

  // Reads the file up to the length it has now, then ends the last line.
  // False when reading failed (an I/O error, or the source is a folder): the
  // lines read so far are converted, the line cut by the failure is not.
  bool Run(std::FILE* file) {
    struct stat info {};
    // The length is taken once, so text appended later is not read. If fstat fails or the size is
    // zero, the loop is skipped and only Finish runs.
    const uint64_t length = fstat(fileno(file), &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
    const ProgressSteps steps(length);
    run_.ReportProgress(0, steps.range);
    char buffer[64 * 1024];
    uint64_t consumed = 0;
    while (consumed < length) {
      const size_t wanted = static_cast<size_t>(std::min<uint64_t>(sizeof buffer, length - consumed));
      const size_t got = std::fread(buffer, 1, wanted, file);
      // A zero read without an error means the file ended before the length taken above; the lines
      // read still get Finish.
      if (got == 0) {
        if (std::ferror(file)) return false;
        break;  // the file became shorter while it was read
      }
      size_t offset = 0;
      while (offset < got) {
        // The characters left before the next boundary. With step 10 and 23 consumed, this is 7.
        // Without progress reporting, the whole buffer goes to the reader in one slice.
        const uint64_t toStep = steps.step - consumed % steps.step;
        const size_t slice = run_.Reports() ? static_cast<size_t>(std::min<uint64_t>(got - offset, toStep)) : got - offset;
        reader_.Feed(std::string_view(buffer + offset, slice));
        offset += slice;
        consumed += slice;
        // The position never passes the range. A 1,005-character file reports 100 of 100 at 1,000
        // and nothing after that. A 655,345-character file stops at 32767, since 655,340 / 20 =
        // 32767.
        if (run_.Reports() && consumed % steps.step == 0 && consumed / steps.step <= steps.range) {
          run_.ReportProgress(static_cast<uint32_t>(consumed / steps.step), steps.range);  // the bar stops at its end
        }
      }
    }
    reader_.Finish();
    return true;
  }

 private:
  DispatchTextReader& reader_;
  const RunContext& run_;
};

std::string DefaultSourcePath(const std::string& folder) { return schema::DatabaseFolder(folder) + "DELLOAD.DAT"; }

// The office configuration is read first because it may name the source. The config and per-run
// files follow, then the lines, then the close-down. A catalogue owned by this call is declared
// before the conversion, so it is destroyed after the conversion.
uint8_t RunConversion(const TQLoadOptions& options, TQLoadMessageFn sink, TQLoadProgressFn progress, void* context) {
  const auto variant = static_cast<Variant>(options.variant);
  std::optional<schema::Catalogue> ownCatalogue;
  schema::Catalogue* catalogue = options.sharedCatalogue;
  if (catalogue == nullptr) {
    ownCatalogue.emplace(options.databaseFolder ? std::string(options.databaseFolder) : platform::ProgramFolder());
    catalogue = &*ownCatalogue;
  }
  RunContext::Progress report;
  if (progress) report = [progress, context](uint32_t position, uint32_t range) { progress(context, position, range); };
  Conversion conversion(
      *catalogue, variant,
      [sink, context](std::string_view message) {
        // The view may not end in a terminator, so it is copied into a string before being passed
        // on as a C string.
        if (sink) sink(context, std::string(message).c_str());
      },
      std::move(report));
  RunContext& run = conversion.Context();

  conversion.ReadOfficeConfiguration();
  std::string source;
  if (options.sourceFile != nullptr) {
    source = options.sourceFile;
    run.Log(Msg::SourceFromCommandLine);
  } else {
    const std::string_view configured = schema::TextOf(run.officeConfig.dispatchSource);
    // Used only when no source file was passed. An empty configured name falls back to the default
    // file in the catalogue's folder.
    source = configured.empty() ? DefaultSourcePath(catalogue->Folder()) : std::string(configured);
    run.Log(Msg::SourceFile, source);
  }

  FilePtr file(std::fopen(source.c_str(), "rb"), &std::fclose);
  if (!file) {
    run.SetErrorFlag();
    run.Log(Msg::SourceOpenFailed);
  } else {
    // AfterLastLine runs even when PrepareFiles fails, so files opened before the failure are
    // still closed.
    if (conversion.LoadConfig()) {
      if (conversion.PrepareFiles()) {
        DispatchTextReader reader(conversion, variant == Variant::Office);
        if (!SourceFeeder(reader, run).Run(file.get())) {
          // Never a partial set of dispatch files that looks complete.
          run.SetErrorFlag();
          run.Log(Msg::SourceReadFailed);
        }
      }
      conversion.AfterLastLine();
    }
    // Only the Console variant closes the config and office configuration; the Office variant
    // leaves them open. The office configuration is closed even when the source could not be
    // opened.
    if (variant == Variant::Console) conversion.CloseConfig();
    file.reset();
  }
  if (variant == Variant::Console) conversion.CloseOfficeConfiguration();
  // The result depends only on the error flag. A run that converted lines but logged a flagged
  // failure still returns TQLOAD_FAILED.
  return run.ErrorFlag() ? TQLOAD_FAILED : TQLOAD_OK;
}

}  // namespace

// Defaults are set first, so a missing or unreadable office configuration leaves them in place. No
// error is flagged.
void Conversion::ReadOfficeConfiguration() {
  run_.officeConfig = schema::DefaultOfficeConfigRecord();
  if (run_.Catalogue().OpenCatalogueFile(FileIndex::CfgOfc) != OKV_SUCCESS) return;
  schema::OfficeConfigRecord stored{};
  if (OKVReadRec(run_.Handle(FileIndex::CfgOfc), &stored) == OKV_SUCCESS) run_.officeConfig = stored;
}

// An existing Config file must open and read, or the conversion is aborted. A missing one is
// written from defaults. The failure message starts as the open failure and becomes the read
// failure once the open has succeeded.
bool Conversion::LoadConfig() {
  const char* name = schema::FileNameOf(FileIndex::Config);
  run_.config = schema::DefaultConfigRecord();
  if (run_.Catalogue().FileExists(FileIndex::Config)) {
    uint8_t rc = run_.Catalogue().OpenCatalogueFile(FileIndex::Config);
    Msg failure = Msg::ConfigOpenFailed;
    if (rc == OKV_SUCCESS) {
      schema::ConfigRecord stored{};
      rc = OKVReadRec(run_.Handle(FileIndex::Config), &stored);
      failure = Msg::ConfigReadFailed;
      if (rc == OKV_SUCCESS) run_.config = stored;
    }
    if (rc != OKV_SUCCESS) {
      run_.SetErrorFlag();
      run_.Log(failure, name, rc);
      run_.Log(Msg::ConversionAborted);
      return false;
    }
    return true;
  }
  const uint8_t rc = run_.Catalogue().AddCatalogueRecord(FileIndex::Config, &run_.config);
  if (rc != OKV_SUCCESS) {
    run_.SetErrorFlag();
    run_.Log(Msg::ConfigCreateFailed, name, rc);
    run_.Log(Msg::ConversionAborted);
    return false;
  }
  run_.Log(Msg::ConfigCreated, name);
  return true;
}

bool Conversion::PrepareFiles() {
  for (const FileIndex index : kPerRunFiles) {
    // A failed delete is flagged but does not stop the run.
    const uint8_t rc = run_.Catalogue().DeleteCatalogueFile(index);
    if (rc != OKV_SUCCESS) {
      // Records of an earlier day would mix with today's.
      run_.SetErrorFlag();
      run_.Log(Msg::DeleteOldFailed, schema::FileNameOf(index), rc);
    }
  }

  run_.taxConfig = schema::DefaultTaxConfigRecord(run_.config.taxStructure);
  uint8_t rc = run_.Catalogue().OpenCatalogueFile(FileIndex::CfgTax);
  // A missing tax configuration is created from the defaults, which follow the config's tax
  // structure.
  if (rc == OKV_FILE_NOT_FOUND) {
    CreateDefaultTaxConfiguration();
  } else if (rc != OKV_SUCCESS) {
    run_.SetErrorFlag();
    run_.Log(Msg::TaxConfigOpenFailed, rc);
  }
  // The stored record is read whenever a tax configuration handle exists; otherwise the defaults
  // set above remain.
  if (run_.Handle(FileIndex::CfgTax) != 0) {
    schema::TaxConfigRecord stored{};
    rc = OKVReadRec(run_.Handle(FileIndex::CfgTax), &stored);
    if (rc == OKV_SUCCESS) {
      run_.taxConfig = stored;
    } else {
      run_.SetErrorFlag();
      run_.Log(Msg::TaxConfigReadFailed, rc);
    }
  }

  for (const FileIndex index : kPerRunFiles) {
    const bool essential = index == FileIndex::Dispatch || index == FileIndex::Tank;
    rc = run_.Catalogue().OpenOrCreateCatalogueFile(index);
    if (rc != OKV_SUCCESS) {
      run_.SetErrorFlag();
      run_.Log(essential ? Msg::OpenFailedAborted : Msg::OpenFailed, schema::FileNameOf(index), rc);
      // Without dispatches or tanks there is nothing to convert; the office's
      // copy goes on and lets each line report its own failure.
      if (essential && run_.GetVariant() == Variant::Console) return false;
      continue;
    }
    // Safe writes are turned off for each per-run file. A failure here is only logged, not
    // flagged.
    rc = OKVSetSafeWrites(run_.Handle(index), 0);
    if (rc != OKV_SUCCESS) run_.Log(Msg::SafeWritesOffFailed, schema::FileNameOf(index), rc);
  }

  // Without general ledger mode, the tax-code builder prepares its own files. With it, the TaxCode
  // file must open: on failure Console goes on to the lines, while Office stops before any line is
  // read.
  if (!run_.GeneralLedgerMode()) {
    taxCodes_.PrepareTaxFiles();
    return true;
  }
  rc = run_.Catalogue().OpenOrCreateCatalogueFile(FileIndex::TaxCode);
  if (rc != OKV_SUCCESS) {
    run_.SetErrorFlag();
    run_.Log(Msg::GeneralLedgerOpenFailed, schema::FileNameOf(FileIndex::TaxCode), rc);
    run_.Log(Msg::GeneralLedgerAborted);
    return run_.GetVariant() == Variant::Console;
  }
  rc = OKVSetSafeWrites(run_.Handle(FileIndex::TaxCode), 0);
  if (rc != OKV_SUCCESS) run_.Log(Msg::GeneralLedgerSafeWritesOffFailed, schema::FileNameOf(FileIndex::TaxCode), rc);
  return true;
}

void Conversion::AfterLastLine() {
  // The tax-on-tax check runs only when a line required it, and it runs before the tax files are
  // closed.
  if (taxes_.TaxOnTaxLineSeen()) CheckTaxOnTax(run_);
  run_.CloseLogged(FileIndex::Product, Msg::CloseProductFailed);
  run_.CloseLogged(FileIndex::Tax, Msg::CloseTaxFailed);
  run_.CloseLogged(FileIndex::TaxCode, Msg::CloseTaxCodeFailed);
  run_.CloseLogged(FileIndex::CfgTax, Msg::CloseTaxConfigFailed);
  run_.CloseLogged(FileIndex::Cash, Msg::CloseCashFailed);
  run_.CloseLogged(FileIndex::CustAcct, Msg::CloseCustAcctFailed);
  run_.CloseLogged(FileIndex::Customer, Msg::CloseCustomerFailed);
  run_.CloseLogged(FileIndex::Dispatch, Msg::CloseDispatchFailed);
  run_.CloseLogged(FileIndex::Tank, Msg::CloseTankFailed);
}

void Conversion::CreateDefaultTaxConfiguration() {
  run_.taxConfig = schema::DefaultTaxConfigRecord(run_.config.taxStructure);
  const uint8_t rc = run_.Catalogue().AddCatalogueRecord(FileIndex::CfgTax, &run_.taxConfig);
  if (rc != OKV_SUCCESS) {
    run_.SetErrorFlag();
    run_.Log(Msg::DefaultTaxConfigFailed, rc);
  }
}

void Conversion::CloseConfig() { run_.CloseLogged(FileIndex::Config, Msg::ConfigCloseFailed); }

void Conversion::CloseOfficeConfiguration() { run_.CloseLogged(FileIndex::CfgOfc, Msg::OfficeConfigCloseFailed); }

}  // namespace trk::tqload

extern "C" uint8_t TQLoadRun(const TQLoadOptions* options, TQLoadMessageFn sink, TQLoadProgressFn progress,
                             void* context) {
  // Null options or an unknown variant number are rejected before any file is touched.
  if (options == nullptr || options->variant > TQLOAD_VARIANT_OFFICE) return TQLOAD_BAD_OPTIONS;
  try {
    return trk::tqload::RunConversion(*options, sink, progress, context);
  } catch (...) {
    // Only memory exhaustion can get here; it must not cross the C boundary.
    return TQLOAD_FAILED;
  }
}
