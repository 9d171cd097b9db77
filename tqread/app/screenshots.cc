// tqread_screenshots FOLDER
//
// Takes pictures of TRKTQRead's windows into FOLDER for the documentation: the
// main window after the start-up run over a generated day of a truck, whose
// last sale still waits for its summary (trktqread-main.png), and the about box
// (trktqread-about.png). On an X display (tools/xharness) the pictures carry
// the window manager's frame; without one they are rendered offscreen.
#include <QApplication>
#include <QDBusConnection>

#include "platform/qt/screenshot.h"
#include "schema/catalogue.h"
#include "schema/records.h"
#include "tools/trangen/generator.h"
#include "tqread/app/identity.h"
#include "tqread/app/main_dialog.h"

namespace {

using trk::schema::Catalogue;
using trk::schema::FileIndex;

void MakeDay(const trk::qtsupport::ScreenshotRun& run) {
  const std::string folder = run.demo().string() + "/";
  trk::schema::ConfigRecord config = trk::schema::DefaultConfigRecord();
  config.communicationMethod = trk::tqread::app::kBatch;  // the window stays after the run
  if (Catalogue(folder).AddCatalogueRecord(FileIndex::Config, &config) != OKV_SUCCESS) {
    run.Fail("cannot write Config.zdb");
  }
  trk::tools::TransactionDayOptions day;
  day.records = 40;
  day.pendingSales = 1;
  if (trk::tools::WriteTransactionDay(folder, day, nullptr) != OKV_SUCCESS) run.Fail("cannot write the transactions");
}

}  // namespace

int main(int argc, char** argv) {
  trk::qtsupport::ScreenshotRun run("tqread_screenshots", argc, argv);
  MakeDay(run);
  std::filesystem::current_path(run.demo());

  QApplication application(argc, argv);
  trk::tqread::app::SystemClock clock;
  trk::tqread::app::MainDialog main({}, clock, QDBusConnection(QStringLiteral("none")));
  main.resize(900, 320);  // wide enough for the longer log lines
  main.show();
  main.Start();
  trk::qtsupport::SettleEvents(500);  // the start-up run
  run.Save(main, "trktqread-main.png");

  trk::qtsupport::AboutBox about(&main, trk::tqread::app::AboutTRKTQRead());
  run.Save(about, "trktqread-about.png");
  about.close();
  return 0;
}
