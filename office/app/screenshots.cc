// office_screenshots FOLDER: pictures of TRKOffice for the documentation: the
// main view after a TQLoad of the sample dispatch file, the office
// configuration and the tax configuration.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <filesystem>

#include "office/app/main_view.h"
#include "office/app/main_window.h"
#include "office/app/tax_config_view.h"
#include "platform/qt/screenshot.h"
#include "schema/records.h"

int main(int argc, char** argv) {
  trk::qtsupport::ScreenshotRun run("office_screenshots", argc, argv);
  QApplication application(argc, argv);
  QApplication::setOrganizationName("Corvane");
  QApplication::setApplicationName("TRK Office Application");
  using trk::office::Command;
  using trk::schema::FileIndex;

  trk::office::OfficeSession session(run.demo().string());
  trk::schema::OfficeConfigRecord office = trk::schema::DefaultOfficeConfigRecord();
  std::filesystem::copy_file(TRK_SAMPLES_FOLDER "DELLOAD.DAT", run.demo() / "DELLOAD.DAT");
  trk::schema::SetText(office.dispatchSource, (run.demo() / "DELLOAD.DAT").string());
  trk::schema::SetText(office.deliveryDestination, (run.demo() / "DELREAD.DAT").string());
  if (session.Catalogue().AddCatalogueRecord(FileIndex::CfgOfc, &office) != OKV_SUCCESS) run.Fail("no office configuration");
  session.Catalogue().CloseAll();

  trk::office::app::MainWindow window(session);
  window.resize(1000, 700);
  window.show();
  window.Action(Command::TQLoad)->trigger();
  run.Save(window, "trkoffice-main.png");
  window.Action(Command::ConfigureGeneral)->trigger();
  run.Save(window, "trkoffice-configuration.png");
  window.Action(Command::ConfigureTaxes)->trigger();
  // The sample's tax lines switch to imported structures; the picture shows the editable table.
  if (auto* taxes = qobject_cast<trk::office::app::TaxConfigView*>(window.centralWidget()))
    taxes->structureBox()->setCurrentIndex(trk::schema::kStandardUSA);
  run.Save(window, "trkoffice-taxes.png");
  return 0;
}
