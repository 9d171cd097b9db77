// TRKWillCall's windows offscreen: the automatic start with a node name, the log
// list, closing during a command, the setup dialog's keyboard order, the
// target-node dialog, the about box, the stored paths, and the program itself
// started with a node name.
#include <QApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QScrollBar>
#include <QTableWidget>
#include <QTest>

#include <unistd.h>

#include <filesystem>
#include <utility>

#include "willcall/app/identity.h"
#include "willcall/app/main_dialog.h"
#include "willcall/app/qt_settings.h"
#include "willcall/app/setup_dialog.h"
#include "willcall/app/target_node_dialog.h"
#include "willcall/tests/fixture.h"

namespace trk::willcall {
namespace {

using schema::FileIndex;
using testing::WillCallLine;

QStringList LogTexts(const QListWidget* list) {
  QStringList texts;
  for (int i = 0; i < list->count(); ++i) texts << list->item(i)->text().mid(19);  // without the timestamp
  return texts;
}

// The paths live in QSettings under the test's own folder; the current folder
// is the test's "work" folder.
class ProgramTest : public testing::WillCallTest {
 protected:
  // Points native user-scope QSettings at the test's config folder and copies the fixture's
  // settings into it. It writes a two-line source (access numbers A1 and B2) and then makes the
  // work folder current, so conversions write their output there.
  ProgramTest() {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QString::fromStdString(ConfigFolder()));
    for (const auto& [name, value] : settings.values) qtSettings.Write(name, value);
    WriteSource(WillCallLine({{2, "A1"}, {4, "Ann"}}) + WillCallLine({{2, "B2"}, {4, "Bob"}}));
    previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(WorkFolder());
  }
  // Restores the folder that was current before the test, so later tests start from it.
  ~ProgramTest() override { std::filesystem::current_path(previousFolder); }

  std::string ConfigFolder() const { return temp.Folder() + "config"; }

  // The settings store that every dialog in these tests reads its paths from.
  QtSettingsStore qtSettings;
  SystemClock systemClock;
  std::filesystem::path previousFolder;
};

// TRUCK1 is a known node, so the run converts both source lines into the work folder's 007 folder,
// accepts the dialog, and leaves the progress bar hidden.
TEST_F(ProgramTest, NodeNameConvertsAndCloses) {
  MainDialog dialog(qtSettings, systemClock);
  dialog.show();
  dialog.StartWithNode(QStringLiteral("TRUCK1"));
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  EXPECT_FALSE(dialog.progressBar()->isVisible());
  EXPECT_EQ(testing::AllRecords(WorkFolder() + "/007/").size(), 2u);
}

TEST_F(ProgramTest, UnknownNodeNameStaysOpenWithTheEngineLine) {
  MainDialog dialog(qtSettings, systemClock);
  dialog.show();
  dialog.StartWithNode(QStringLiteral("NOSUCH"));
  EXPECT_TRUE(dialog.isVisible());
  // An unknown node leaves exactly one log line, the engine's error, and keeps the window open.
  EXPECT_EQ(LogTexts(dialog.logList()), QStringList{"OKVReadRecEQ Error 10 on DDPNode.okv: Record not found."});
  dialog.close();
}

// Closing the window during a command (the window answers while it runs)
// ends the dialog only once the command is over; its buttons wait meanwhile.
TEST_F(ProgramTest, ClosingDuringACommandWaitsForItsEnd) {
  MainDialog dialog(qtSettings, systemClock);
  bool acted = false;
  // rowsInserted fires when the first log line arrives, which happens while the command runs.
  // std::exchange lets only that first insertion act.
  QObject::connect(dialog.logList()->model(), &QAbstractItemModel::rowsInserted, &dialog, [&] {
    if (std::exchange(acted, true)) return;
    EXPECT_TRUE(dialog.busy());
    EXPECT_FALSE(dialog.convertButton()->isEnabled());
    // This close request arrives mid-command. The dialog must remain visible until the command
    // ends, and then close as Rejected.
    dialog.close();
    EXPECT_TRUE(dialog.isVisible()) << "closed in the middle of a command";
  });
  dialog.show();
  // NOSUCH fails, and a failure would normally keep the window open. So the window can be hidden
  // afterwards only because of the earlier close request.
  dialog.StartWithNode(QStringLiteral("NOSUCH"));  // a failure: the window would stay
  EXPECT_TRUE(acted);
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.result(), QDialog::Rejected);
  EXPECT_TRUE(dialog.convertButton()->isEnabled());
}

// Keyboard: the focus starts on the first Browse...; Tab goes each path, then
// its Browse..., then OK and Cancel; the labels' mnemonics reach their Browse....
TEST_F(ProgramTest, SetupDialogKeyboardOrder) {
  SetupDialog setup(qtSettings, nullptr);
  setup.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&setup));
  // The focus starts on the source path's Browse... button, the last entry in the list below. Six
  // Tabs therefore cycle all the way round back to it.
  EXPECT_EQ(QApplication::focusWidget(), setup.browseSourceButton());
  const QList<QWidget*> tabOrder = {setup.dataDepotField(), setup.browseDataDepotButton(), setup.okButton(),
                                    setup.cancelButton(),   setup.sourceField(),           setup.browseSourceButton()};
  for (int i = 0; i < tabOrder.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), tabOrder[i]) << "Tab number " << i + 1;
  }

  // Alt+D and Alt+P are the labels' mnemonics. Each one moves the focus to its path's Browse...
  // button rather than to the path field.
  QTest::keyClick(&setup, Qt::Key_D, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), setup.browseDataDepotButton());
  QTest::keyClick(&setup, Qt::Key_P, Qt::AltModifier);
  EXPECT_EQ(QApplication::focusWidget(), setup.browseSourceButton());
}

TEST_F(ProgramTest, LogListKeepsTheNewestLinesInView) {
  MainDialog dialog(qtSettings, systemClock);
  dialog.show();
  for (int i = 0; i < 150; ++i) dialog.AddLogLine(testing::FakeClock::TimestampAt(0) + ": line " + std::to_string(i));
  QListWidget* list = dialog.logList();
  ASSERT_EQ(list->count(), MainDialog::kMaxLogLines);
  EXPECT_EQ(LogTexts(list).front(), "line 50");
  EXPECT_EQ(list->verticalScrollBar()->value(), list->verticalScrollBar()->maximum());

  // Reading older lines: a new line does not pull the list away from them.
  list->verticalScrollBar()->setValue(0);
  dialog.AddLogLine(testing::FakeClock::TimestampAt(0) + ": line 150");
  EXPECT_EQ(list->verticalScrollBar()->value(), 0);
}

TEST_F(ProgramTest, TargetNodeDialogOffersTheNodesWithTheFirstSelected) {
  schema::Catalogue dataDepot(DataDepotFolder());
  ASSERT_EQ(dataDepot.OpenCatalogueFile(FileIndex::DDPNode), OKV_SUCCESS);
  // The fixture's data depot holds two nodes, and row 1 is truck2 at address 12.
  TargetNodeDialog dialog(dataDepot.Handle(FileIndex::DDPNode), nullptr);
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "Select the Target TQP Node");
  QTableWidget* table = dialog.table();
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Node Name");
  EXPECT_EQ(table->horizontalHeaderItem(1)->text(), "Address");
  EXPECT_EQ(table->item(1, 0)->text(), "truck2");
  EXPECT_EQ(table->item(1, 1)->text(), "12");
  EXPECT_TRUE(table->item(0, 0)->isSelected());
  EXPECT_TRUE(dialog.okButton()->isEnabled());

  // With no row selected, OK is disabled. Selecting a row enables it again, and confirming returns
  // that row's node.
  table->clearSelection();
  EXPECT_FALSE(dialog.okButton()->isEnabled());
  table->selectRow(1);
  QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  ASSERT_TRUE(dialog.node());
  EXPECT_EQ(dialog.node()->nodeAddress, 12);
}

TEST_F(ProgramTest, TargetNodeDialogWithoutNodesCannotBeConfirmed) {
  const std::string empty = temp.Folder() + "empty/";
  std::filesystem::create_directories(empty);
  schema::Catalogue dataDepot(empty);
  // The folder is new, so the node file is created empty. This leaves the table with no rows and
  // nothing that could enable OK.
  ASSERT_EQ(dataDepot.OpenOrCreateCatalogueFile(FileIndex::DDPNode), OKV_SUCCESS);
  TargetNodeDialog dialog(dataDepot.Handle(FileIndex::DDPNode), nullptr);
  EXPECT_EQ(dialog.table()->rowCount(), 0);
  EXPECT_FALSE(dialog.okButton()->isEnabled());
}

TEST_F(ProgramTest, AboutBoxShowsBothVersionTexts) {
  qtsupport::AboutBox about(nullptr, AboutTRKWillCall());
  EXPECT_EQ(about.windowTitle(), "About TRKWillCall");
  QStringList versions;
  // The texts are collected in the order findChildren returns the fields, and every field must be
  // read-only.
  for (const QLineEdit* field : about.findChildren<QLineEdit*>()) {
    EXPECT_TRUE(field->isReadOnly());
    versions << field->text();
  }
  EXPECT_EQ(versions, (QStringList{"v1.09", "v1.10"}));
}

TEST_F(ProgramTest, StoredPathsRoundTrip) {
  EXPECT_TRUE(qtSettings.Accessible());
  EXPECT_EQ(qtSettings.Read(kPathDataDepotSetting), DataDepotFolder());
  // A name that was never written reads back as empty rather than as a default value.
  EXPECT_FALSE(qtSettings.Read("Missing"));
  EXPECT_TRUE(qtSettings.Write(kPathSourceSetting, "/data/wc.txt"));
  // A second, separate store reads the value back, which shows that Write persisted it rather than
  // only caching it in this instance.
  EXPECT_EQ(QtSettingsStore().Read(kPathSourceSetting), "/data/wc.txt");
}

// The real program: "TRKWillCall TRUCK1" converts and ends by itself.
TEST_F(ProgramTest, ProgramWithNodeNameConvertsAndEnds) {
  QProcess program;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  // Giving the child process the same config folder makes it read the stored paths that this
  // test's setup wrote.
  environment.insert("XDG_CONFIG_HOME", QString::fromStdString(ConfigFolder()));
  environment.insert("QT_QPA_PLATFORM", "offscreen");
  program.setProcessEnvironment(environment);
  // The work folder is the child's current folder, so its output lands in the same 007 folder that
  // is checked below.
  program.setWorkingDirectory(QString::fromStdString(WorkFolder()));
  program.start(TRKWILLCALL_PATH, {"TRUCK1"});
  // The program gets up to 60 seconds to finish on its own; a program still waiting for input
  // fails here.
  ASSERT_TRUE(program.waitForFinished(60000)) << "the program did not end by itself";
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  // If the exit code is not zero, the child's standard error is shown with the failure.
  EXPECT_EQ(program.exitCode(), 0) << program.readAllStandardError().toStdString();
  EXPECT_EQ(testing::AllRecords(WorkFolder() + "/007/").size(), 2u);
}

}  // namespace
}  // namespace trk::willcall

int main(int argc, char** argv) {
  // Offscreen is the default unless a platform is already set. It is set before QApplication is
  // built, because the platform is chosen at that point.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication must exist before any test builds a widget.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
