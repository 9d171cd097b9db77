// TRKOffice's window offscreen: the frame, its commands and the views of the
// main screen and the two configurations, driven through keys and clicks.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QTest>
#include <cstdlib>

#include "office/app/configuration_view.h"
#include "office/app/identity.h"
#include "office/app/main_view.h"
#include "office/app/main_window.h"
#include "office/app/tax_config_view.h"
#include "okv/okv.h"
#include "schema/records.h"
#include "schema/tests/temp_folder.h"

namespace trk::office::app {
namespace {

using schema::FileIndex;

// Each test gets its own temporary folder and a session over it. XDG_CONFIG_HOME is pointed at
// that folder, so settings the window writes under the user's configuration folder land there
// instead.
class OfficeWindowTest : public ::testing::Test {
 protected:
  OfficeWindowTest() : session_(folder_.Folder()) { setenv("XDG_CONFIG_HOME", folder_.Folder().c_str(), 1); }

  // Compares the full button text, including any '&' mnemonic, and returns the first match or
  // null; the tests click the result directly.
  QPushButton* ButtonNamed(QWidget* parent, const QString& text) {
    for (auto* button : parent->findChildren<QPushButton*>()) {
      if (button->text() == text) return button;
    }
    return nullptr;
  }

  // folder_ is declared before session_ and so is built first, because session_'s constructor uses
  // folder_.Folder().
  trk::testing::TempFolder folder_;
  OfficeSession session_;
};

TEST_F(OfficeWindowTest, TheWindowOpensMaximisedOnTheMainView) {
  MainWindow window(session_);
  window.showMaximized();
  EXPECT_TRUE(window.isMaximized());
  EXPECT_EQ(window.windowTitle(), "TRKOffice");
  EXPECT_EQ(window.ActiveView(), View::Main);
  ASSERT_NE(window.ShownMainView(), nullptr);
  // The main view is active, so the command that would show it is disabled, while Print, which
  // needs the main view, is enabled.
  EXPECT_FALSE(window.Action(Command::ConfigureMain)->isEnabled());
  EXPECT_TRUE(window.Action(Command::Print)->isEnabled());
  EXPECT_EQ(window.Action(Command::TQLoad)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_L));
}

// The stored office configuration names the sample as the dispatch source, so TQLoad has a file to
// read.
TEST_F(OfficeWindowTest, CtrlLRunsTQLoadAndItsMessagesReachTheList) {
  schema::OfficeConfigRecord office = schema::DefaultOfficeConfigRecord();
  const std::string sample = std::string(TRK_SAMPLES_FOLDER) + "DELLOAD.DAT";
  schema::SetText(office.dispatchSource, sample);
  ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::CfgOfc, &office), OKV_SUCCESS);
  MainWindow window(session_);
  window.show();
  window.activateWindow();
  // The window must be active before the key click, or Ctrl+L would not reach its shortcut.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  QTest::keyClick(&window, Qt::Key_L, Qt::ControlModifier);
  QListWidget* list = window.ShownMainView()->list();
  ASSERT_GT(list->count(), 2);
  EXPECT_EQ(list->item(0)->text(), QString::fromStdString("Source file: " + sample));
  // The run creates Dispatch.zdb in the session's folder.
  EXPECT_TRUE(QFile::exists(QString::fromStdString(folder_.PathOf("Dispatch.zdb"))));
  EXPECT_TRUE(window.Action(Command::TQLoad)->isEnabled()) << "the commands come back after the run";
}

TEST_F(OfficeWindowTest, EachConfigureEntryShowsItsViewAndIsThenDisabled) {
  MainWindow window(session_);
  window.show();
  // ConfigureMain comes last, so the loop ends back on the main view. Every step checks that the
  // chosen command is disabled, that the other three are enabled, and that Print is enabled only
  // on the main view.
  const std::pair<Command, View> entries[] = {
      {Command::ConfigureGeneral, View::Configuration},
      {Command::ConfigureTaxes, View::TaxConfiguration},
      {Command::ConfigureTicket, View::TicketLayout},
      {Command::ConfigureMain, View::Main},
  };
  for (const auto& [command, view] : entries) {
    window.Action(command)->trigger();
    EXPECT_EQ(window.ActiveView(), view);
    EXPECT_FALSE(window.Action(command)->isEnabled());
    EXPECT_EQ(window.Action(Command::Print)->isEnabled(), view == View::Main);
    for (const auto& [other, otherView] : entries) {
      if (other != command) {
        EXPECT_TRUE(window.Action(other)->isEnabled());
      }
    }
  }
}

TEST_F(OfficeWindowTest, MainScreenInAConfigurationViewStoresAndReturnsToTheMainView) {
  MainWindow window(session_);
  window.show();
  window.Action(Command::ConfigureGeneral)->trigger();
  auto* configuration = qobject_cast<ConfigurationView*>(window.centralWidget());
  ASSERT_NE(configuration, nullptr);
  EXPECT_TRUE(configuration->appendBox()->isChecked());
  configuration->sourceEdit()->setText("/srv/DELLOAD.DAT");
  QTest::mouseClick(ButtonNamed(configuration, "Main Screen"), Qt::LeftButton);
  // Lets the events the click has queued run before the active view is checked.
  QApplication::processEvents();
  EXPECT_EQ(window.ActiveView(), View::Main);

  // A second Catalogue on the same folder reads the record back, showing that "Main Screen" stored
  // the form before leaving the view.
  schema::Catalogue catalogue(folder_.Folder());
  schema::OfficeConfigRecord stored{};
  ASSERT_EQ(catalogue.OpenCatalogueFile(FileIndex::CfgOfc), OKV_SUCCESS);
  ASSERT_EQ(OKVReadRec(catalogue.Handle(FileIndex::CfgOfc), &stored), OKV_SUCCESS);
  EXPECT_EQ(schema::TextOf(stored.dispatchSource), "/srv/DELLOAD.DAT");

  window.Action(Command::ConfigureTaxes)->trigger();
  auto* taxes = qobject_cast<TaxConfigView*>(window.centralWidget());
  ASSERT_NE(taxes, nullptr);
  // Setting the index from code still emits currentIndexChanged, so the view's handler disables
  // the table just as a user's choice would.
  taxes->structureBox()->setCurrentIndex(schema::kImportTaxStructures);
  EXPECT_FALSE(taxes->typeBox(0)->isEnabled());
  EXPECT_FALSE(taxes->defaultsButton()->isEnabled());
  EXPECT_TRUE(taxes->results()->isHidden());
  QTest::mouseClick(ButtonNamed(taxes, "&Check Taxes"), Qt::LeftButton);
  EXPECT_FALSE(taxes->results()->isHidden());
  EXPECT_EQ(taxes->results()->item(0)->text(), "Checking Tax and TaxCode records...");
  QTest::mouseClick(ButtonNamed(taxes, "Main Screen"), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(window.ActiveView(), View::Main);
}

TEST_F(OfficeWindowTest, TheFuelTypeButtonIsHiddenUnderTheMapFlag) {
  schema::OfficeConfigRecord office = schema::DefaultOfficeConfigRecord();
  // With the flag set, the main view hides the fuel type button but keeps the tank button.
  office.mapProductToCalibration = 1;
  ASSERT_EQ(session_.Catalogue().AddCatalogueRecord(FileIndex::CfgOfc, &office), OKV_SUCCESS);
  MainWindow window(session_);
  window.show();
  EXPECT_TRUE(window.ShownMainView()->fileButton(FileIndex::FuelType)->isHidden());
  EXPECT_FALSE(window.ShownMainView()->fileButton(FileIndex::Tank)->isHidden());
  QTest::mouseClick(window.ShownMainView()->fileButton(FileIndex::Tank), Qt::LeftButton);
  QApplication::processEvents();
  // Clicking a file button both makes that file current and switches to file management.
  EXPECT_EQ(window.ActiveView(), View::FileManagement);
  EXPECT_EQ(session_.CurrentFile(), FileIndex::Tank);
}

TEST_F(OfficeWindowTest, TheListPrintsIntoAPdfFile) {
  MainWindow window(session_);
  window.show();
  window.ShownMainView()->AddLine("Source file: /srv/DELLOAD.DAT");
  window.ShownMainView()->AddLine("Tax check is complete.");
  const QString pdf = QString::fromStdString(folder_.PathOf("list.pdf"));
  // The printer writes a PDF file, so printing can be checked without a printer; the test checks
  // the "%PDF" header and a size over 1000 bytes.
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(pdf);
  window.ShownMainView()->PrintList(&printer);
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5).startsWith("%PDF"));
  EXPECT_GT(file.size(), 1000);
}

TEST_F(OfficeWindowTest, TheAboutBoxNamesTheProgramAndTheEngine) {
  // The about box is built without a window, straight from AboutContent(); the test looks for the
  // version line among its labels.
  qtsupport::AboutBox about(nullptr, AboutContent());
  EXPECT_EQ(about.windowTitle(), "About TRKOffice");
  bool versionShown = false;
  for (auto* label : about.findChildren<QLabel*>()) versionShown |= label->text() == "TRKOffice Version v1.24";
  EXPECT_TRUE(versionShown);
  EXPECT_EQ(about.versionField(0)->text(), QString(verPWOKV));
  EXPECT_EQ(about.closeButton()->text(), "OK");
}

}  // namespace
}  // namespace trk::office::app

int main(int argc, char** argv) {
  // Listing the tests at build time happens without a display.
  if (qEnvironmentVariableIsEmpty("DISPLAY") && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
    qputenv("QT_QPA_PLATFORM", "offscreen");
  // One QApplication serves every test and must exist before any widget is created.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
