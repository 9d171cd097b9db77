// willcall_screenshots FOLDER
//
// Takes pictures of TRKWillCall's windows into FOLDER for the documentation:
// the main window after an automatic run over a small will-call file with one
// faulty line (trkwillcall-main.png), the about box (trkwillcall-about.png), the
// setup dialog (trkwillcall-setup.png) and the target-node dialog
// (trkwillcall-target-node.png). On an X display
// (tools/xharness) the pictures carry the window manager's frame; without one
// they are rendered offscreen.
#include <QApplication>
#include <QSettings>
#include <QTimer>

#include <filesystem>
#include <fstream>

#include "platform/qt/screenshot.h"
#include "schema/catalogue.h"
#include "schema/willcall.h"
#include "willcall/app/identity.h"
#include "willcall/app/main_dialog.h"
#include "willcall/app/qt_settings.h"
#include "willcall/app/setup_dialog.h"
#include "willcall/app/target_node_dialog.h"

namespace {

namespace fs = std::filesystem;
using trk::schema::Catalogue;
using trk::schema::FileIndex;

// Three will-call lines in quoted, comma-separated form, each ending in CR LF.
constexpr char kWillCallText[] =
    "\"WC\",\"100234\",\"Furnace oil\",\"Margaret Olsen\",\"14 Birch Lane\",\"14 Birch Lane\",\"\","
    "\"Millbrook\",\"ON\",\"L0A 1G0\",\"705-555-0142\",\"705-555-0101\",\"\",\"1100\",\"North wall\","
    "\"Dog in yard\",\"\",\"\",\"\"\r\n"
    "\"WC\",\"100871\",\"Propane\",\"Dale Fischer Farms\",\"RR 2 Concession 6\",\"PO Box 88\",\"\","
    "\"Fenwick\",\"ON\",\"L0S 1C0\",\"\",\"905-555-0177\",\"905-555-0190\",\"500\",\"Behind barn\","
    "\"Call before delivery\",\"\",\"\",\"\"\r\n"
    "\"WC\",\"101002\",\"Diesel\",\"Northern Aggregates and Gravel Supply Ltd.\",\"Pit 3\",\"\",\"\","
    "\"Hanmer\",\"ON\",\"P3P 1A1\",\"\",\"\",\"705-555-0111\",\"2000\",\"Gate B\",\"\",\"\",\"\",\"\"\r\n";

// Puts three nodes into DDPNode in the data depot folder, TRUCK07 among them for the automatic
// run. A failed add ends the run through Fail. The catalogue closes when this function returns.
void MakeNodeList(const trk::qtsupport::ScreenshotRun& run, const std::string& dataDepot) {
  Catalogue catalogue(dataDepot);
  const std::pair<const char*, uint8_t> nodes[] = {{"TRUCK07", 7}, {"TRUCK12", 12}, {"TANKER3", 3}};
  for (const auto& [name, address] : nodes) {
    trk::schema::NodeRecord node{};
    trk::schema::SetText(node.nodeName, name);
    node.nodeAddress = address;
    if (catalogue.AddCatalogueRecord(FileIndex::DDPNode, &node) != OKV_SUCCESS) run.Fail("cannot write DDPNode.okv");
  }
}

}  // namespace

int main(int argc, char** argv) {
  trk::qtsupport::ScreenshotRun run("willcall_screenshots", argc, argv);
  const fs::path& demo = run.demo();

  QApplication application(argc, argv);
  // Points user-scope native settings at the demo's config folder, so the paths written below go
  // there and not into the user's own settings.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString((demo / "config").string()));
  fs::create_directories(demo / "DataDepot");
  fs::create_directories(demo / "office");
  const std::string dataDepot = (demo / "DataDepot").string() + "/";
  const std::string source = (demo / "office" / "WILLCALL.TXT").string();
  // Written in binary mode so the CR LF line ends reach the file as they stand.
  std::ofstream(source, std::ios::binary) << kWillCallText;
  MakeNodeList(run, dataDepot);

  trk::willcall::QtSettingsStore settings;
  settings.Write(trk::willcall::kPathDataDepotSetting, dataDepot);
  settings.Write(trk::willcall::kPathSourceSetting, source);
  fs::current_path(demo / "office");

  trk::willcall::SystemClock clock;
  trk::willcall::MainDialog main(settings, clock);
  main.resize(900, 300);  // wide enough for the longest log line
  main.show();
  // RunCommand runs the command directly before it returns, so the log already holds the whole run
  // when the picture is taken.
  main.StartWithNode(QStringLiteral("TRUCK07"));
  run.Save(main, "trkwillcall-main.png");

  // Built on the stack and closed by hand, unlike the about box of ShowAbout, which deletes itself
  // when closed.
  trk::qtsupport::AboutBox about(&main, trk::willcall::AboutTRKWillCall());
  run.Save(about, "trkwillcall-about.png");
  about.close();

  trk::willcall::SetupDialog setup(settings, &main);
  run.Save(setup, "trkwillcall-setup.png");
  setup.close();

  // A second catalogue opens DDPNode to give the target-node dialog a handle to read. A failed
  // open ends the run. CloseAll releases the file once the picture is saved.
  Catalogue catalogue(dataDepot);
  if (catalogue.OpenCatalogueFile(FileIndex::DDPNode) != OKV_SUCCESS) run.Fail("cannot open DDPNode.okv");
  trk::willcall::TargetNodeDialog target(catalogue.Handle(FileIndex::DDPNode), &main);
  run.Save(target, "trkwillcall-target-node.png");
  catalogue.CloseAll();
  return 0;
}
