// The line level of the conversion: record types, field counts, and routing each
// field to the family of its record type.
#include "tqload/conversion.h"

#include "schema/config_values.h"

namespace trk::tqload {

namespace {

using schema::CodeOf;
using schema::TextRecord;

// Upper bound for the numeric field count in field 2 of every line.
constexpr uint8_t kMaxNumericFields = 35;
// Upper bound for the alpha field count in field 3; kMinTaxCodeFields raises its lower bound from
// 0 to 2 on tax code lines only.
constexpr uint8_t kMaxAlphaFields = 21;
constexpr uint8_t kMinTaxCodeFields = 2;

}  // namespace

// run_ is the shared context (catalogue, configuration, current line, logging and error flag) used
// by every handler below.
Conversion::Conversion(schema::Catalogue& catalogue, Variant variant, RunContext::Sink sink,
                       RunContext::Progress progress)
    : run_(catalogue, variant, std::move(sink), std::move(progress)) {}

// Every family's records end with their line: a line whose first field is
// refused (too long), or a dispatch line cut down to its end-of-record field,
// must not go on filling or finish again the records of the line before it, nor
// a priced line the tax code of the line before.
void Conversion::OnLineReset() {
  // Zero marks "no valid record type", so OnField drops fields 4 onward until field 1 of a new
  // line sets a type.
  recordType_ = 0;
  dispatch_.EndLine();
  basePrices_.EndLine();
  taxes_.EndLine();
  discounts_.EndLine();
  misc_.EndLine();
  taxCodes_.EndLine();
}

void Conversion::OnField(const RawField& raw) {
  // The line is taken from each field before anything else, so all later log calls and handlers
  // report the field's own line.
  run_.line = raw.line;
  switch (raw.number) {
    case 1:
      HandleRecordTypeField(raw);
      return;
    case 2:
      HandleNumericCountField(raw);
      return;
    case 3:
      HandleAlphaCountField(raw);
      return;
    default:
      break;
  }
  if (recordType_ == 0) return;  // a line without a valid record type feeds no handler
  Field field{raw.text, raw.number, false, recordType_};
  // On a dispatch line the last field (ended by anything but a comma) is renumbered to
  // kEndOfRecordField, so the dispatch handler finishes the record however many fields the line
  // had.
  if (raw.end != FieldEnd::Comma && schema::IsDispatchLine(recordType_)) {
    field.number = kEndOfRecordField;
    field.endOfRecord = true;
  }
  // A too-long field is logged as out of range and dropped, unless it ends a dispatch record; then
  // it is still routed, with empty text, so the record gets finished.
  if (raw.overflowed) {
    run_.Log(Msg::FieldContents, raw.text, run_.line, static_cast<int>(field.number), kOutOfRange);
    // The line's records are still finished on its last field, without the refused text.
    if (!field.endOfRecord) return;
    field.text = {};
  }
  const uint8_t rc = RouteField(field);
  // A handler's complaint is logged against the field, and the following fields of the line are
  // still processed.
  if (rc != kFieldOk) run_.Log(Msg::FieldContents, field.text, run_.line, static_cast<int>(field.number), rc);
}

void Conversion::HandleRecordTypeField(const RawField& raw) {
  if (raw.text.empty()) {
    run_.SetErrorFlag();
    run_.Log(Msg::NoRecordType, run_.line);
    return;
  }
  long long value = 0;
  uint8_t rc = raw.overflowed ? kOutOfRange : ConvertInteger(raw.text, value);
  // Valid record types run from 1 to schema::kMaxTextRecord; on any failure recordType_ is not
  // assigned here.
  if (rc == kFieldOk && (value < 1 || value > schema::kMaxTextRecord)) rc = kOutOfRange;
  if (rc != kFieldOk) {
    run_.Log(Msg::RecordTypeProblem, run_.line, raw.text, rc);
    run_.SetErrorFlag();
    return;
  }
  recordType_ = static_cast<uint8_t>(value);
  // The dispatch record format follows the kind of dispatch lines the file carries.
  using schema::RecordFormat;
  // A dispatch line whose family disagrees with the configured format switches the configuration,
  // e.g. Format1 configured and a NetPresetDispatch-family line switches to Format2; after the
  // switch the formats agree, so the rewrite happens once per change.
  const RecordFormat format = schema::RecordFormatOf(run_.config);
  if (schema::InDispatchFamily(recordType_, TextRecord::NetPresetDispatch) && format == RecordFormat::Format1) {
    SetDispatchRecordFormat(RecordFormat::Format2);
  }
  if (schema::InDispatchFamily(recordType_, TextRecord::Format1NetPresetDispatch) && format == RecordFormat::Format2) {
    SetDispatchRecordFormat(RecordFormat::Format1);
  }
}

// The in-memory configuration keeps the new format even when writing it back fails; that failure
// is logged with the configuration file's name and sets the error flag.
void Conversion::SetDispatchRecordFormat(schema::RecordFormat format) {
  run_.config.dispatchRecordFormat = static_cast<uint8_t>(format);
  const uint8_t rc = run_.RewriteConfig();
  if (rc != OKV_SUCCESS) {
    run_.Log(Msg::RecordFormatUpdateFailed, schema::FileNameOf(FileIndex::Config), rc);
    run_.SetErrorFlag();
  }
}

void Conversion::HandleNumericCountField(const RawField& raw) {
  if (raw.text.empty()) {
    run_.Log(Msg::NumericCountEmpty, run_.line);
    run_.SetErrorFlag();
    return;
  }
  long long value = 0;
  uint8_t rc = raw.overflowed ? kOutOfRange : ConvertInteger(raw.text, value);
  // The numeric count is only validated against 0 to 35; its value is not kept.
  if (rc == kFieldOk && (value < 0 || value > kMaxNumericFields)) rc = kOutOfRange;
  if (rc != kFieldOk) {
    run_.Log(Msg::NumericCountProblem, run_.line, raw.text, rc);
    run_.SetErrorFlag();
  }
}

void Conversion::HandleAlphaCountField(const RawField& raw) {
  const bool taxCodeLine = recordType_ == CodeOf(TextRecord::TaxCode);
  // Zero references are announced before any check, so an empty or invalid count leaves a tax code
  // line with none; only a valid count replaces it at the end.
  if (taxCodeLine) taxes_.AnnounceReferences(0);
  if (raw.text.empty()) {
    run_.Log(Msg::AlphaCountEmpty, run_.line);
    run_.SetErrorFlag();
    return;
  }
  const long long minimum = taxCodeLine ? kMinTaxCodeFields : 0;
  long long value = 0;
  uint8_t rc = raw.overflowed ? kOutOfRange : ConvertInteger(raw.text, value);
  if (rc == kFieldOk && (value < minimum || value > kMaxAlphaFields)) rc = kOutOfRange;
  if (rc != kFieldOk) {
    if (taxCodeLine) {
      run_.Log(Msg::TaxFieldCountInvalid, run_.line, raw.text, schema::FileNameOf(FileIndex::TaxCode), rc);
    } else {
      run_.Log(Msg::AlphaCountProblem, run_.line, raw.text, rc);
    }
    run_.SetErrorFlag();
    return;
  }
  if (taxCodeLine) taxes_.AnnounceReferences(static_cast<uint32_t>(value));
}

// Switches the tax structure to the import one the first time a tax line is routed; a failed
// rewrite is logged but, unlike SetDispatchRecordFormat, does not set the error flag.
void Conversion::EnsureImportTaxStructure() {
  if (run_.config.taxStructure == schema::kImportTaxStructures) return;
  run_.config.taxStructure = schema::kImportTaxStructures;
  const uint8_t rc = run_.RewriteConfig();
  if (rc != OKV_SUCCESS) run_.Log(Msg::TaxStructureUpdateFailed, schema::FileNameOf(FileIndex::Config), rc);
}

// Checks run in order: completed deliveries, feature dispatch lines, the HaldenPryce family, then
// single types. Refused types log and set the error flag themselves and return kFieldOk, so
// OnField does not log the field again.
uint8_t Conversion::RouteField(const Field& field) {
  const uint8_t type = field.recordType;
  if (schema::IsCompletedDeliveryLine(type)) {
    run_.Log(Msg::CompletedDeliveryRecord, run_.line);
    run_.SetErrorFlag();
    return kFieldOk;
  }
  if (schema::IsFeatureDispatchLine(type)) {
    // The dispatch layout for feature lines follows the configured custom feature, with the
    // standard layout for any other value.
    if (run_.config.customFeature == schema::kFeatureRidgeway) return dispatch_.HandleField(RidgewayLayout(), field);
    if (run_.config.customFeature == schema::kFeatureCorlan) return dispatch_.HandleField(CorlanLayout(), field);
    return dispatch_.HandleField(StandardLayout(), field);
  }
  if (schema::InDispatchFamily(type, TextRecord::HaldenPryceNetPresetDispatch)) {
    return dispatch_.HandleField(HaldenPryceLayout(), field);
  }
  switch (static_cast<TextRecord>(type)) {
    case TextRecord::Totalizer:
      return misc_.HandleTotalizerField(field);
    case TextRecord::BasePrice:
      return basePrices_.HandleField(field);
    case TextRecord::DiscountSchedule:
      return discounts_.HandleField(field);
    case TextRecord::TaxWithTaxOnTax:
      // Every tax record type makes sure the import tax structure is in place before its handler
      // runs.
      EnsureImportTaxStructure();
      return taxes_.HandleTaxOnTaxField(field);
    case TextRecord::Tax:
      EnsureImportTaxStructure();
      return taxes_.HandleTaxField(field);
    case TextRecord::TaxCode:
      EnsureImportTaxStructure();
      return taxes_.HandleTaxCodeField(field);
    case TextRecord::Accepted15:
    // These two types are accepted without storing anything.
    case TextRecord::Accepted18:
      return kFieldOk;
    case TextRecord::MiscTransaction:
      return misc_.HandleMiscTransactionField(field);
    default:
      run_.Log(Msg::UnrecognizedRecordType, type, run_.line);
      run_.SetErrorFlag();
      return kFieldOk;
  }
}

}  // namespace trk::tqload
