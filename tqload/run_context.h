// What every family of lines of one TQLoad run shares (internal to the library):
// the catalogue, the configuration records read at the start, the message sink,
// the run's error flag, the progress report and the number of the line being read.
//
// Contract: the families read the configuration and never rewrite it, except
// through RewriteConfig (the line level's record format and tax structure).
// Log never throws beyond memory exhaustion; a message the variant does not
// have is dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "schema/catalogue.h"
#include "schema/config_values.h"
#include "schema/records.h"
#include "tqload/field_convert.h"
#include "tqload/messages.h"

namespace trk::tqload {

using schema::FileIndex;

inline constexpr uint32_t kEndOfRecordField = 250;

// One field as a line handler sees it.
struct Field {
  std::string_view text;
  uint32_t number;   // kEndOfRecordField for the last field of a dispatch line
  bool endOfRecord;  // distinguishes that field from a real 250th field
  uint8_t recordType;
};

class RunContext {
 public:
  using Sink = std::function<void(std::string_view)>;
  using Progress = std::function<void(uint32_t position, uint32_t range)>;

  RunContext(schema::Catalogue& catalogue, Variant variant, Sink sink, Progress progress = {});

  template <typename... Args>
  void Log(Msg id, const Args&... args) {
    const char* format = MessageFormat(variant_, id);
    Emit(FormatMessage(format, {MessageArg(args)...}), format != nullptr);
  }
  void ReportProgress(uint32_t position, uint32_t range) const;
  bool Reports() const { return static_cast<bool>(progress_); }

  bool ErrorFlag() const { return errorFlag_; }
  void SetErrorFlag() { errorFlag_ = true; }
  Variant GetVariant() const { return variant_; }

  schema::Catalogue& Catalogue() { return catalogue_; }
  uint16_t Handle(FileIndex index) const { return catalogue_.Handle(index); }
  // Closes a file the run opened; a failure is logged with the file's name.
  void CloseLogged(FileIndex index, Msg failure);
  uint8_t RewriteConfig() { return OKVUpdateRec(Handle(FileIndex::Config), &config); }
  bool GeneralLedgerMode() const {
    return schema::TaxFieldModeOf(officeConfig) == schema::TaxFieldMode::GeneralLedger;
  }

  // The configuration as the driver read it.
  schema::ConfigRecord config = schema::DefaultConfigRecord();
  schema::OfficeConfigRecord officeConfig = schema::DefaultOfficeConfigRecord();
  schema::TaxConfigRecord taxConfig{};
  uint32_t line = 1;  // the line of the field being converted, for messages

 private:
  void Emit(const std::string& message, bool present);

  schema::Catalogue& catalogue_;
  const Variant variant_;
  Sink sink_;
  Progress progress_;
  bool errorFlag_ = false;
};

// The product of a code from "Product.zdb", created with default values when
// the file has none; dispatch and base price lines both name products.
uint8_t ReadOrCreateProduct(RunContext& run, std::string_view code, schema::ProductRecord& product);

}  // namespace trk::tqload
