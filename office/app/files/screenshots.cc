// office_files_screenshots FOLDER
//
// Takes pictures of the file management view and the record editors into
// FOLDER for the documentation, over files that TQLoad makes from
// samples/DELLOAD.DAT in a demonstration folder: the Customer and Dispatch
// lists (trkoffice-files-customer.png, trkoffice-files-dispatch.png) and the
// Customer, Dispatch and Tax editors filled from a record of each
// (trkoffice-editor-customer.png, -dispatch.png, -tax.png).
#include <QApplication>
#include <QPushButton>

#include <cstring>

#include <string>
#include <vector>

#include "office/app/files/file_mgmt_view.h"
#include "office/app/files/record_dialog.h"
#include "office/app/qt_screen.h"
#include "platform/qt/screenshot.h"
#include "schema/catalogue.h"
#include "tqload/tqload.h"

namespace {

using trk::schema::FileIndex;

// The first record of a file in the order of one of its keys.
std::vector<uint8_t> FirstRecord(const trk::qtsupport::ScreenshotRun& run, trk::schema::Catalogue& catalogue,
                                 FileIndex file, uint16_t key, const char* keyValue) {
  std::vector<uint8_t> record(trk::schema::EntryOf(file).recordSize, 0);
  if (catalogue.OpenCatalogueFile(file) != OKV_SUCCESS) run.Fail(std::string("cannot open ") + trk::schema::FileNameOf(file));
  std::vector<char> probe(trk::schema::KeyOf(file, key).length + 1, '\0');
  std::copy(keyValue, keyValue + std::strlen(keyValue), probe.begin());
  const uint16_t handle = catalogue.Handle(file);
  if (OKVReadRecGE(handle, key, probe.data(), record.data()) != OKV_SUCCESS) {
    run.Fail(std::string("no record in ") + trk::schema::FileNameOf(file));
  }
  return record;
}

void SaveEditor(const trk::qtsupport::ScreenshotRun& run, trk::schema::Catalogue& catalogue, FileIndex file,
                uint16_t key, const char* keyValue, trk::office::files::FeatureContext context, const char* picture) {
  trk::office::files::RecordEditor editor(*trk::office::files::ViewOf(file), context,
                                          FirstRecord(run, catalogue, file, key, keyValue));
  trk::office::app::RecordDialog dialog(editor, nullptr);
  run.Save(dialog, picture);
}

}  // namespace

int main(int argc, char** argv) {
  trk::qtsupport::ScreenshotRun run("office_files_screenshots", argc, argv);
  QApplication application(argc, argv);
  const std::string folder = run.demo().string() + "/";
  const std::string source = std::string(TRK_SAMPLES_DIR) + "/DELLOAD.DAT";
  TQLoadOptions options{};
  options.sourceFile = source.c_str();
  options.databaseFolder = folder.c_str();
  TQLoadRun(&options, [](void*, const char*) {}, nullptr, nullptr);

  {
    trk::office::OfficeSession session(folder);
    session.SetCurrentFile(FileIndex::Customer);
    QWidget window;
    trk::office::app::QtScreen screen(&window);
    auto* view = new trk::office::app::FileMgmtView(session, screen, &window);
    window.setWindowTitle("TRKOffice");
    window.resize(1180, 560);
    view->resize(window.size());
    run.Save(window, "trkoffice-files-customer.png");
    view->FileButton(FileIndex::Dispatch)->click();
    run.Save(window, "trkoffice-files-dispatch.png");
  }

  trk::schema::Catalogue catalogue(folder);
  SaveEditor(run, catalogue, FileIndex::Customer, 0, "104021", {}, "trkoffice-editor-customer.png");
  SaveEditor(run, catalogue, FileIndex::Dispatch, 1, "104021", {}, "trkoffice-editor-dispatch.png");
  SaveEditor(run, catalogue, FileIndex::Tax, 0, "LOCALTOT", {}, "trkoffice-editor-tax.png");
  return 0;
}
