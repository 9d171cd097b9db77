// The line level of the conversion: record types, field counts, and handing each
// field to the handler of its record type.
#include "tqload/conversion.h"

#include "schema/config_values.h"

namespace trk::tqload {

namespace {

using schema::CodeOf;
using schema::TextRecord;

constexpr uint8_t kMaxNumericFields = 35;
constexpr uint8_t kMaxAlphaFields = 21;
constexpr uint8_t kMinTaxCodeFields = 2;

}  // namespace

Conversion::Conversion(schema::Catalogue& catalogue, Variant variant, Sink sink)
    : catalogue_(catalogue), variant_(variant), sink_(std::move(sink)) {}

void Conversion::Emit(const std::string& message, bool present) {
  if (!present || !sink_) return;
  if (variant_ == Variant::Console) {
    sink_(message);
    return;
  }
  // A list box shows one line per entry.
  size_t start = 0;
  for (size_t end; (end = message.find('\n', start)) != std::string::npos; start = end + 1) {
    sink_(std::string_view(message).substr(start, end - start));
  }
  sink_(std::string_view(message).substr(start));
}

uint8_t Conversion::RewriteConfig() { return OKVUpdateRec(Handle(FileIndex::Config), &config_); }

void Conversion::OnLineReset() { recordType_ = 0; }

void Conversion::OnField(const RawField& raw) {
  line_ = raw.line;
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
  if (raw.end != FieldEnd::Comma && schema::IsDispatchLine(recordType_)) {
    field.number = kEndOfRecordField;
    field.endOfRecord = true;
  }
  if (raw.overflowed) {
    Log(Msg::FieldContents, raw.text, line_, static_cast<int>(field.number), kOutOfRange);
    // The line's records are still finished on its last field, without the refused text.
    if (!field.endOfRecord) return;
    field.text = {};
  }
  const uint8_t rc = HandleRecordField(field);
  if (rc != kFieldOk) Log(Msg::FieldContents, field.text, line_, static_cast<int>(field.number), rc);
}

void Conversion::HandleRecordTypeField(const RawField& raw) {
  if (raw.text.empty()) {
    SetErrorFlag();
    Log(Msg::NoRecordType, line_);
    return;
  }
  long long value = 0;
  uint8_t rc = raw.overflowed ? kOutOfRange : ConvertInteger(raw.text, value);
  if (rc == kFieldOk && (value < 1 || value > schema::kMaxTextRecord)) rc = kOutOfRange;
  if (rc != kFieldOk) {
    Log(Msg::RecordTypeProblem, line_, raw.text, rc);
    SetErrorFlag();
    return;
  }
  recordType_ = static_cast<uint8_t>(value);
  // The dispatch record format follows the kind of dispatch lines the file carries.
  using schema::RecordFormat;
  const RecordFormat format = schema::RecordFormatOf(config_);
  if (schema::InDispatchFamily(recordType_, TextRecord::NetPresetDispatch) && format == RecordFormat::Format1) {
    SetDispatchRecordFormat(RecordFormat::Format2);
  }
  if (schema::InDispatchFamily(recordType_, TextRecord::Format1NetPresetDispatch) && format == RecordFormat::Format2) {
    SetDispatchRecordFormat(RecordFormat::Format1);
  }
}

void Conversion::SetDispatchRecordFormat(schema::RecordFormat format) {
  config_.dispatchRecordFormat = static_cast<uint8_t>(format);
  const uint8_t rc = RewriteConfig();
  if (rc != OKV_SUCCESS) {
    Log(Msg::RecordFormatUpdateFailed, schema::FileNameOf(FileIndex::Config), rc);
    SetErrorFlag();
  }
}

void Conversion::HandleNumericCountField(const RawField& raw) {
  if (raw.text.empty()) {
    Log(Msg::NumericCountEmpty, line_);
    SetErrorFlag();
    return;
  }
  long long value = 0;
  uint8_t rc = raw.overflowed ? kOutOfRange : ConvertInteger(raw.text, value);
  if (rc == kFieldOk && (value < 0 || value > kMaxNumericFields)) rc = kOutOfRange;
  if (rc != kFieldOk) {
    Log(Msg::NumericCountProblem, line_, raw.text, rc);
    SetErrorFlag();
  }
}

void Conversion::HandleAlphaCountField(const RawField& raw) {
  const bool taxCodeLine = recordType_ == CodeOf(TextRecord::TaxCode);
  if (taxCodeLine) announcedTaxCodeFields_ = 0;
  if (raw.text.empty()) {
    Log(Msg::AlphaCountEmpty, line_);
    SetErrorFlag();
    return;
  }
  const long long minimum = taxCodeLine ? kMinTaxCodeFields : 0;
  long long value = 0;
  uint8_t rc = raw.overflowed ? kOutOfRange : ConvertInteger(raw.text, value);
  if (rc == kFieldOk && (value < minimum || value > kMaxAlphaFields)) rc = kOutOfRange;
  if (rc != kFieldOk) {
    if (taxCodeLine) {
      Log(Msg::TaxFieldCountInvalid, line_, raw.text, schema::FileNameOf(FileIndex::TaxCode), rc);
    } else {
      Log(Msg::AlphaCountProblem, line_, raw.text, rc);
    }
    SetErrorFlag();
    return;
  }
  if (taxCodeLine) announcedTaxCodeFields_ = static_cast<uint32_t>(value);
}

void Conversion::EnsureImportTaxStructure() {
  if (config_.taxStructure == schema::kImportTaxStructures) return;
  config_.taxStructure = schema::kImportTaxStructures;
  const uint8_t rc = RewriteConfig();
  if (rc != OKV_SUCCESS) Log(Msg::TaxStructureUpdateFailed, schema::FileNameOf(FileIndex::Config), rc);
}

uint8_t Conversion::HandleRecordField(const Field& field) {
  const uint8_t type = field.recordType;
  if (schema::IsCompletedDeliveryLine(type)) {
    Log(Msg::CompletedDeliveryRecord, line_);
    SetErrorFlag();
    return kFieldOk;
  }
  if (schema::IsFeatureDispatchLine(type)) {
    if (config_.customFeature == schema::kFeatureRidgeway) return HandleDispatchField(RidgewayLayout(), field);
    if (config_.customFeature == schema::kFeatureCorlan) return HandleDispatchField(CorlanLayout(), field);
    return HandleDispatchField(StandardLayout(), field);
  }
  if (schema::InDispatchFamily(type, TextRecord::HaldenPryceNetPresetDispatch)) {
    return HandleDispatchField(HaldenPryceLayout(), field);
  }
  switch (static_cast<TextRecord>(type)) {
    case TextRecord::Totalizer:
      return HandleTotalizerLine(field);
    case TextRecord::BasePrice:
      return HandleBasePriceLine(field);
    case TextRecord::DiscountSchedule:
      return HandleDiscountScheduleLine(field);
    case TextRecord::TaxWithTaxOnTax:
      EnsureImportTaxStructure();
      taxOnTaxLineSeen_ = true;
      return HandleTaxOnTaxLine(field);
    case TextRecord::Tax:
      EnsureImportTaxStructure();
      return HandleTaxLine(field);
    case TextRecord::TaxCode:
      EnsureImportTaxStructure();
      return HandleTaxCodeLine(field);
    case TextRecord::Accepted15:
    case TextRecord::Accepted18:
      return kFieldOk;
    case TextRecord::MiscTransaction:
      return HandleMiscTransactionLine(field);
    default:
      Log(Msg::UnrecognizedRecordType, type, line_);
      SetErrorFlag();
      return kFieldOk;
  }
}

void Conversion::CloseLogged(FileIndex index, Msg failure) {
  if (Handle(index) == 0) return;
  const uint8_t rc = catalogue_.CloseCatalogueFile(index);
  if (rc != OKV_SUCCESS) Log(failure, schema::FileNameOf(index), rc);
}

}  // namespace trk::tqload
