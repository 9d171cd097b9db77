// The ticket configuration view's logic.
#include "office/ticket/ticket_view.h"

#include "office/ticket/messages.h"
#include "okv/okv.h"
#include "schema/records.h"

namespace trk::office::ticket {
namespace {

using schema::FileIndex;

// Any failure to open the Config file or read its record yields a default-constructed
// LayoutConfig; otherwise the custom feature is copied and a nonzero weight-calculation field
// becomes true.
LayoutConfig ReadLayoutConfig(schema::Catalogue& catalogue) {
  schema::ConfigRecord config{};
  if (catalogue.OpenCatalogueFile(FileIndex::Config) != OKV_SUCCESS) return {};
  if (OKVReadRec(catalogue.Handle(FileIndex::Config), &config) != OKV_SUCCESS) return {};
  return {config.customFeature, config.weightCalculations != 0};
}

}  // namespace

uint8_t EngineLayoutSource::Read(uint8_t section, uint8_t order, schema::TicketLayoutRecord& record) {
  // The key is the two bytes section then order, searched with an exact match on key number 0, so
  // a record is found only when both bytes match; the engine's result code is returned unchanged.
  const uint8_t key[2] = {section, order};
  return OKVReadRecEQ(handle_, 0, key, &record);
}

TicketViewController::TicketViewController(OfficeSession& session, Screen& screen)
    : session_(session), screen_(screen) {
  // The folder switch runs before the Config read, so that read happens with the program folder in
  // use.
  session_.UseFolder(session_.ProgramFolder());
  config_ = ReadLayoutConfig(session_.Catalogue());
}

void TicketViewController::OpenLayoutFile() {
  schema::Catalogue& catalogue = session_.Catalogue();
  // A creation failure is shown but does not stop the open attempt below, which shows its own
  // failure; neither failure is returned to the caller.
  if (!catalogue.FileExists(FileIndex::CfgTkt)) {
    if (const uint8_t rc = catalogue.CreateCatalogueFile(FileIndex::CfgTkt); rc != OKV_SUCCESS) {
      screen_.ShowMessage(FormatMessage(Msg::CreateFailed, {rc}));
    }
  }
  if (const uint8_t rc = catalogue.OpenCatalogueFile(FileIndex::CfgTkt); rc != OKV_SUCCESS) {
    screen_.ShowMessage(FormatMessage(Msg::OpenFailed, {rc}));
  }
}

const Preview& TicketViewController::ShowPreview(TicketKind kind, const PreviewMetrics& metrics) {
  // The layout file is opened again for every preview, and the composed preview replaces current_
  // before its messages are shown, so the returned reference changes with the next ShowPreview or
  // Refresh.
  OpenLayoutFile();
  EngineLayoutSource source(session_.Catalogue().Handle(FileIndex::CfgTkt));
  current_ = ComposePreview(kind, source, config_, metrics);
  for (const std::string& message : current_.messages) screen_.ShowMessage(message);
  return current_;
}

void TicketViewController::Refresh(const PreviewMetrics& metrics) {
  // While current_.kind is None, nothing is composed or shown.
  if (current_.kind != TicketKind::None) ShowPreview(current_.kind, metrics);
}

void TicketViewController::SectionEditorClosed() {
  // A close failure is only shown on the screen; the controller keeps no flag of whether the file
  // is open.
  if (const uint8_t rc = session_.Catalogue().CloseCatalogueFile(FileIndex::CfgTkt); rc != OKV_SUCCESS) {
    screen_.ShowMessage(FormatMessage(Msg::CloseFailed, {rc}));
  }
}

}  // namespace trk::office::ticket
