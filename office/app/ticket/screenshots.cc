// office_ticket_screenshots FOLDER
//
// Renders the ticket layout view offscreen into FOLDER for the documentation:
// the three previews of the sample layout (trkoffice-ticket-delivery.png,
// trkoffice-ticket-miscellaneous.png, trkoffice-ticket-willcall.png), the
// trailer's section list (trkoffice-ticket-section-list.png) and its record
// dialog editing the price line (trkoffice-ticket-record.png). The sample
// lives in a temporary folder that is removed again.
#include <QApplication>
#include <QPushButton>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "office/app/qt_screen.h"
#include "office/app/ticket/record_dialog.h"
#include "office/app/ticket/section_list_dialog.h"
#include "office/app/ticket/ticket_config_view.h"
#include "office/ticket/sample_layout.h"
#include "schema/records.h"

namespace {

namespace fs = std::filesystem;
using trk::office::ticket::TicketKind;

// Exits at once with status 1 after printing to standard error, so nothing later, including
// removal of the temporary folder, runs.
void Fail(const char* what) {
  std::fprintf(stderr, "office_ticket_screenshots: %s\n", what);
  std::exit(1);
}

// Processing events after show lets layout and painting happen before the grab; each written path
// is printed.
void Save(QWidget& widget, const fs::path& file) {
  widget.show();
  QApplication::processEvents();
  if (!widget.grab().save(QString::fromStdString(file.string()))) Fail("cannot write a PNG file");
  std::printf("%s\n", file.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) Fail("usage: office_ticket_screenshots FOLDER");
  // Defaults to the offscreen platform unless the caller chose one, before QApplication reads it,
  // so no display is needed.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const fs::path output = fs::absolute(argv[1]);
  // mkdtemp replaces the Xs in place, hence the writable string; the session and catalogue take
  // the folder with a trailing slash.
  std::string pattern = (fs::temp_directory_path() / "trkoffice-ticket-shots-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot make a temporary folder");
  const fs::path demo = pattern;
  const std::string folder = demo.string() + "/";
  // The lock folder is the temporary folder too, so whatever is put there is removed with it at
  // the end.
  setenv("TRK_LOCK_DIR", demo.c_str(), 1);
  fs::create_directories(output);

  QApplication application(argc, argv);
  {
    trk::schema::Catalogue catalogue(folder);
    if (trk::office::ticket::WriteSampleLayout(catalogue) != OKV_SUCCESS) Fail("cannot write CfgTkt.zdb");
  }
  trk::office::OfficeSession session(folder);
  trk::office::app::QtScreen screen(nullptr);
  trk::office::app::TicketConfigView view(session, screen, nullptr);
  view.resize(820, 1040);
  const std::pair<TicketKind, const char*> previews[] = {
      {TicketKind::Delivery, "trkoffice-ticket-delivery.png"},
      {TicketKind::Miscellaneous, "trkoffice-ticket-miscellaneous.png"},
      {TicketKind::WillCall, "trkoffice-ticket-willcall.png"},
  };
  for (const auto& [kind, name] : previews) {
    view.show();
    // Each click composes that kind's preview into the view before it is grabbed.
    view.previewButton(kind)->click();
    Save(view, output / name);
  }

  trk::office::app::SectionListDialog list(session, screen, trk::schema::kSectionTrailer, 0, &view);
  list.resize(680, 520);
  Save(list, output / "trkoffice-ticket-section-list.png");

  trk::office::ticket::RecordDialogController record(trk::schema::kSectionTrailer, 0,
                                                     trk::office::ticket::DialogMode::Edit);
  const auto sample = trk::office::ticket::SampleLayout();
  // Loads the sample's trailer record with field id 21; when none matches, nothing is loaded.
  for (const auto& stored : sample) {
    if (stored.section == trk::schema::kSectionTrailer && stored.fieldId == 21) record.Load(stored);
  }
  trk::office::app::TicketRecordDialog dialog(record, screen, &view);
  Save(dialog, output / "trkoffice-ticket-record.png");

  // Files are closed before their folder is removed.
  session.Catalogue().CloseAll();
  fs::remove_all(demo);
  return 0;
}
