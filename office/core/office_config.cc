/*
 * Implements the office configuration controller over the single record of CfgOfc. Load moves to
 * the program folder, opens the file (creating file and record on first use), reads the record
 * into record_ and converts it with FormOf. Store rereads the stored record, lays the form's
 * fields over it and updates it, so Store works on the handle Load opened. The Browse calls run
 * file dialogs and pass their answer through Fitting, which refuses paths longer than kPathLimit;
 * every failure is shown on the Screen with the engine's code.
 */
#include "office/core/office_config.h"

#include "office/core/messages.h"

namespace trk::office {
namespace {

using schema::FileIndex;

constexpr const char* kSourceTitle = "Source for text dispatch file (TQLoad)";
constexpr const char* kSourceFilter = "DAT Files (*.dat)|*.dat|All Files (*.*)|*.*||";
constexpr const char* kDestinationTitle = "Destination for text delivery file (TQRead)";
constexpr const char* kDestinationFilter = "All Files (*.*)|*.*|DAT Files (*.dat)|*.dat||";
constexpr int kTaxFieldChoiceCount = static_cast<int>(std::size(kTaxFieldChoices));

OfficeConfigForm FormOf(const schema::OfficeConfigRecord& record) {
  OfficeConfigForm form;
  form.source = schema::TextOf(record.dispatchSource);
  form.destination = schema::TextOf(record.deliveryDestination);
  // A stored value outside the six choices becomes -1: 3 stays 3, 7 becomes -1.
  form.taxFields = record.taxFields < kTaxFieldChoiceCount ? record.taxFields : -1;
  // Only a stored 1 reads as on; any other byte reads as off.
  form.append = record.appendDeliveryFile == 1;
  form.mapProductToCalibration = record.mapProductToCalibration == 1;
  form.expandedMiscellaneous = record.expandedMiscellaneous == 1;
  return form;
}

}  // namespace

OfficeConfigForm OfficeConfigController::Load(const OfficeConfigForm& current) {
  session_.UseFolder(session_.ProgramFolder());
  schema::Catalogue& catalogue = session_.Catalogue();
  const char* name = schema::FileNameOf(FileIndex::CfgOfc);
  uint8_t rc = catalogue.OpenCatalogueFile(FileIndex::CfgOfc);
  // A missing file is created and then opened; any other open failure is only reported.
  if (rc == OKV_FILE_NOT_FOUND) {
    rc = catalogue.CreateCatalogueFile(FileIndex::CfgOfc);
    if (rc != OKV_SUCCESS) {
      screen_.ShowMessage(Message(Msg::FileCreateFailed, name, rc));
    } else {
      rc = catalogue.OpenCatalogueFile(FileIndex::CfgOfc);
      if (rc != OKV_SUCCESS) screen_.ShowMessage(Message(Msg::FileOpenFailed, name, rc));
    }
  } else if (rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::FileOpenFailed, name, rc));
  }

  // The handle is 0 when the file could not be opened; the read is then skipped with
  // OKV_PARAMETER.
  const uint16_t handle = catalogue.Handle(FileIndex::CfgOfc);
  record_ = {};
  rc = handle ? OKVReadRec(handle, &record_) : OKV_PARAMETER;
  // A file without a record gets a new one, with append on to match the form's default; the form
  // is returned even when creation fails.
  if (rc == OKV_RECORD_NOT_FOUND) {
    record_ = {};
    record_.appendDeliveryFile = 1;
    rc = OKVCreateRec(handle, &record_);
    if (rc != OKV_SUCCESS) screen_.ShowMessage(Message(Msg::RecordCreateFailed, name, rc));
    return FormOf(record_);
  }
  if (rc != OKV_SUCCESS) {
    // No second message when the open already failed and reported.
    if (handle) screen_.ShowMessage(Message(Msg::RecordReadFailed, name, rc));
    record_ = {};
    OfficeConfigForm defaults;
    // Keeps the paths on screen; every other field takes the form's defaults.
    defaults.source = current.source;
    defaults.destination = current.destination;
    return defaults;
  }
  return FormOf(record_);
}

bool OfficeConfigController::Store(const OfficeConfigForm& form) {
  const char* name = schema::FileNameOf(FileIndex::CfgOfc);
  // Sizes are in bytes; the limit is one less than the record's path field.
  if (form.source.size() > kPathLimit || form.destination.size() > kPathLimit) {
    screen_.ShowMessage(Message(Msg::PathTooLong, kPathLimit));
    return false;
  }
  schema::Catalogue& catalogue = session_.Catalogue();
  const uint16_t handle = catalogue.Handle(FileIndex::CfgOfc);
  // Rewrite the record that is stored now: the engine updates the record last
  // read on the handle, and the stored bytes beyond the form stay as they are.
  schema::OfficeConfigRecord record{};
  // A handle of 0 (Load never opened the file) gives OKV_PARAMETER, reported as an update failure.
  uint8_t rc = handle ? OKVReadRec(handle, &record) : OKV_PARAMETER;
  if (rc == OKV_SUCCESS) {
    schema::SetText(record.dispatchSource, form.source);
    schema::SetText(record.deliveryDestination, form.destination);
    record.appendDeliveryFile = form.append ? 1 : 0;
    record.mapProductToCalibration = form.mapProductToCalibration ? 1 : 0;
    record.expandedMiscellaneous = form.expandedMiscellaneous ? 1 : 0;
    // A form holding -1 for an unknown stored value keeps that stored value.
    if (form.taxFields >= 0 && form.taxFields < kTaxFieldChoiceCount) {
      record.taxFields = static_cast<uint8_t>(form.taxFields);
    }
    rc = OKVUpdateRec(handle, &record);
  }
  if (rc != OKV_SUCCESS) {
    screen_.ShowMessage(Message(Msg::RecordUpdateFailed, name, rc));
    return false;
  }
  // record_ changes only after a successful update.
  record_ = record;
  return true;
}

std::optional<std::string> OfficeConfigController::Fitting(std::optional<std::string> path) {
  // A cancelled dialog (nothing chosen) passes through unchanged.
  if (path && path->size() > kPathLimit) {
    screen_.ShowMessage(Message(Msg::PathTooLong, kPathLimit));
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> OfficeConfigController::BrowseSource() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Open;
  request.title = kSourceTitle;
  request.filter = kSourceFilter;
  request.mustExist = true;
  return Fitting(screen_.ChooseFile(request));
}

std::optional<std::string> OfficeConfigController::BrowseDestination() {
  FileDialogRequest request;
  request.kind = FileDialogRequest::Kind::Save;
  request.title = kDestinationTitle;
  request.filter = kDestinationFilter;
  return Fitting(screen_.ChooseFile(request));
}

}  // namespace trk::office
