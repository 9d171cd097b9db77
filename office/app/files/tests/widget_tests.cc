// The file management view on the offscreen platform, over files that TQLoad
// made from the sample dispatch file: every file button fills the list, a
// double click opens the editor filled from its row's record, and Save
// rewrites that record.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <cstring>
#include <functional>

#include "office/app/files/file_mgmt_view.h"
#include "office/app/files/record_dialog.h"
#include "schema/records.h"
#include "schema/tests/temp_folder.h"
#include "tqload/tqload.h"

namespace trk::office::app {
namespace {

using schema::FileIndex;

// A Screen for tests: it records every message, answers yes to every OK/Cancel question and
// cancels every file or folder chooser. The tests expect no messages.
class RecordingScreen : public Screen {
 public:
  void ShowMessage(std::string_view text) override { messages.emplace_back(text); }
  bool AskOkCancel(std::string_view) override { return true; }
  std::optional<std::string> ChooseFile(const FileDialogRequest&) override { return std::nullopt; }
  std::optional<std::string> ChooseFolder(std::string_view) override { return std::nullopt; }
  std::vector<std::string> messages;
};

// Acts on the next modal dialog once it is shown.
void WhenDialogShows(std::function<void(RecordDialog&)> act) {
  // exec blocks the caller until the dialog closes, so the action has to come from a timer that
  // fires inside the dialog's own event loop. It polls every 10 ms.
  auto* timer = new QTimer;
  QObject::connect(timer, &QTimer::timeout, [timer, act] {
    auto* dialog = dynamic_cast<RecordDialog*>(QApplication::activeModalWidget());
    // Keeps polling until the active modal widget is a RecordDialog; any other modal widget is
    // ignored.
    if (dialog == nullptr) return;
    timer->stop();
    // deleteLater, because the timer is being destroyed from inside its own timeout handler.
    timer->deleteLater();
    // Posts the action with the dialog as context, so it runs after this timer event and is
    // dropped if the dialog is already gone.
    QTimer::singleShot(0, dialog, [dialog, act] { act(*dialog); });
  });
  timer->start(10);
}

void Press(QWidget& dialog, const char* button) {
  QPushButton* pressed = dialog.findChild<QPushButton*>(button);
  pressed->click();
}

class FileViewWidgetTest : public ::testing::Test {
 protected:
  // Runs after the members are built, so TQLoad writes the sample files into the folder that
  // session already refers to.
  void SetUp() override {
    const std::string source = std::string(TRK_SAMPLES_DIR) + "/DELLOAD.DAT";
    TQLoadOptions options{};
    options.sourceFile = source.c_str();
    options.databaseFolder = folder.c_str();
    TQLoadRun(&options, [](void*, const char*) {}, nullptr, nullptr);
  }

  // Opens its own Catalogue each time and counts 0 when the file cannot be opened.
  size_t CountRecords(FileIndex file) {
    schema::Catalogue catalogue(folder);
    uint32_t records = 0;
    uint32_t nodes = 0;
    if (catalogue.OpenCatalogueFile(file) != OKV_SUCCESS) return 0;
    OKVNumRecords(catalogue.Handle(file), &records, &nodes);
    return records;
  }

  trk::testing::TempFolder temp;
  // Declared after temp so that it is initialised from the folder temp has made.
  std::string folder = temp.Folder();
  OfficeSession session{folder};
  RecordingScreen screen;
};

TEST_F(FileViewWidgetTest, EachFileButtonFillsTheList) {
  session.SetCurrentFile(FileIndex::Cash);
  FileMgmtView view(session, screen, nullptr);
  view.resize(1000, 600);
  view.show();
  EXPECT_EQ(view.List()->model()->rowCount(), static_cast<int>(CountRecords(FileIndex::Cash)));
  EXPECT_FALSE(view.FileButton(FileIndex::Cash)->isEnabled());
  for (const FileIndex file : schema::EditedFiles()) {
    SCOPED_TRACE(schema::FileNameOf(file));
    // Config and SysDefs hold a single record. Their buttons open the editor directly, and their
    // lists show a fixed number of rows (14 and 26) rather than one row per record.
    const bool single = file == FileIndex::Config || file == FileIndex::SysDefs;
    bool editorShown = false;
    if (single) {
      // The handler must be registered before the click, because the click does not return until
      // the opened dialog is closed.
      WhenDialogShows([&](RecordDialog& dialog) {
        editorShown = true;
        Press(dialog, "cancel");
      });
    }
    QTest::mouseClick(view.FileButton(file), Qt::LeftButton);
    EXPECT_EQ(editorShown, single);
    // The button of the file being shown is disabled.
    EXPECT_FALSE(view.FileButton(file)->isEnabled());
    const int rows = view.List()->model()->rowCount();
    if (file == FileIndex::Config) {
      EXPECT_EQ(rows, 14);
    } else if (file == FileIndex::SysDefs) {
      EXPECT_EQ(rows, 26);
    } else {
      EXPECT_EQ(rows, static_cast<int>(CountRecords(file)));
    }
    EXPECT_GT(view.List()->model()->columnCount(), 1);
  }
  EXPECT_TRUE(screen.messages.empty());
}

TEST_F(FileViewWidgetTest, ConfigOpensItsEditorOnceTheViewIsShown) {
  session.SetCurrentFile(FileIndex::Config);
  FileMgmtView view(session, screen, nullptr);
  EXPECT_EQ(view.List()->model()->rowCount(), 14) << "the list is set up in the constructor";
  int editors = 0;
  WhenDialogShows([&](RecordDialog& dialog) {
    ++editors;
    // Choosing entry 2 for customFeature is expected to show "Corlan" in row 5, column 1 after
    // Save.
    dialog.findChild<QComboBox*>("customFeature")->setCurrentIndex(2);
    Press(dialog, "save");
  });
  view.show();
  // Gives the view time to open its editor after showing; a count of 1 also proves it opens only
  // once.
  QTest::qWait(500);
  EXPECT_EQ(editors, 1);
  EXPECT_EQ(view.List()->model()->index(5, 1).data().toString(), "Corlan");
}

TEST_F(FileViewWidgetTest, DoubleClickOpensTheRowsRecordAndSaveRewritesIt) {
  session.SetCurrentFile(FileIndex::MiscTran);
  FileMgmtView view(session, screen, nullptr);
  view.resize(1000, 600);
  view.show();
  QAbstractItemModel& model = *view.List()->model();
  ASSERT_GE(model.rowCount(), 2);
  const int row = 1;
  const QString code = model.index(row, 0).data().toString();
  QString shownCode;
  WhenDialogShows([&](RecordDialog& dialog) {
    shownCode = dialog.findChild<QLineEdit*>("code")->text();
    dialog.findChild<QLineEdit*>("charge")->setText("42.5");
    dialog.findChild<QLineEdit*>("taxCode")->setText("ONROAD");
    Press(dialog, "save");
  });
  const QRect cell = view.List()->visualRect(model.index(row, 1));
  // A single click selects the row before the double click opens its record.
  QTest::mouseClick(view.List()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(view.List()->viewport(), Qt::LeftButton, {}, cell.center());
  EXPECT_EQ(shownCode, code);

  schema::Catalogue catalogue(folder);
  ASSERT_EQ(catalogue.OpenCatalogueFile(FileIndex::MiscTran), OKV_SUCCESS);
  // The read key is the code padded with zero bytes; at most 8 characters are copied into the
  // 10-byte buffer.
  std::vector<char> key(10, '\0');
  const std::string codeText = code.toStdString();
  std::memcpy(key.data(), codeText.data(), std::min<size_t>(codeText.size(), 8));
  schema::MiscTranRecord record{};
  ASSERT_EQ(OKVReadRecEQ(catalogue.Handle(FileIndex::MiscTran), 1, key.data(), &record), OKV_SUCCESS);
  EXPECT_EQ(double{record.charge}, 42.5);
  EXPECT_EQ(schema::TextOf(record.taxCode), "ONROAD");
  // The list must show the rewritten record, formatted with two decimals.
  EXPECT_EQ(model.index(row, 2).data().toString(), "42.50") << "the list shows the rewritten record";
  EXPECT_EQ(model.index(row, 3).data().toString(), "ONROAD");
}

TEST_F(FileViewWidgetTest, TaxBoxesFollowTheTypeAndSysDefsPagesKeepTheirLines) {
  files::RecordEditor tax(*files::ViewOf(FileIndex::Tax), {}, {});
  RecordDialog taxDialog(tax, nullptr);
  QWidget* boxes = taxDialog.findChild<QWidget*>("taxOnTaxMask");
  ASSERT_NE(boxes, nullptr);
  EXPECT_FALSE(boxes->isEnabled());
  // Type index 3 is the one that enables the tax-on-tax boxes.
  taxDialog.findChild<QComboBox*>("type")->setCurrentIndex(3);
  EXPECT_TRUE(boxes->isEnabled());
  boxes->findChildren<QCheckBox*>().at(1)->setChecked(true);
  EXPECT_EQ(taxDialog.CurrentValues().Get("taxOnTaxMask"), "0100000000000000000");

  files::RecordEditor defs(*files::ViewOf(FileIndex::SysDefs), {}, {});
  RecordDialog defsDialog(defs, nullptr);
  auto* header = defsDialog.findChild<QComboBox*>("Header");
  auto* line2 = defsDialog.findChild<QLineEdit*>("Header Line 2");
  ASSERT_TRUE(header && line2);
  line2->setText("first header");
  header->setCurrentIndex(4);
  EXPECT_EQ(line2->text(), "");
  line2->setText("fifth header");
  header->setCurrentIndex(0);
  EXPECT_EQ(line2->text(), "first header");
  // Reading the values stores the shown page as well, so both pages' second lines are present.
  const files::EditorValues values = defsDialog.CurrentValues();
  EXPECT_EQ(values.Get("header1Line2"), "first header");
  EXPECT_EQ(values.Get("header5Line2"), "fifth header");
}

}  // namespace
}  // namespace trk::office::app

int main(int argc, char** argv) {
  // Defaults to the offscreen platform unless one was chosen; QApplication must exist before any
  // test builds widgets.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
