// The ticket view's widgets offscreen: previews painted with a real font,
// the PDF export of a preview, the section list and a record dialog.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTimer>
#include <QTreeWidget>

#include "office/app/ticket/record_dialog.h"
#include "office/app/ticket/section_list_dialog.h"
#include "office/app/ticket/ticket_config_view.h"
#include "office/ticket/sample_layout.h"
#include "office/ticket/tests/fixture.h"
#include "office/ticket/tests/layout_builder.h"
#include "schema/records.h"

namespace trk::office::app {
namespace {

using ticket::TicketKind;

// Pixels that are clearly not white, and of them the clearly red ones.
struct Ink {
  int dark = 0;
  int red = 0;
};

// Counts every pixel; one can be both, since pure red 255,0,0 has lightness 127 and counts as dark
// too.
Ink InkOf(const QImage& image) {
  Ink ink;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor colour = image.pixelColor(x, y);
      if (colour.red() > 200 && colour.green() < 80 && colour.blue() < 80) ++ink.red;
      if (colour.lightness() < 128) ++ink.dark;
    }
  }
  return ink;
}

class TicketWidgetTest : public ticket::testing::TicketTest {
 protected:
  // Writes the sample through a catalogue that closes at the end of this call, before a view opens
  // the folder.
  void WriteSample() {
    schema::Catalogue catalogue(temp.Folder());
    ASSERT_EQ(ticket::WriteSampleLayout(catalogue), OKV_SUCCESS);
  }
};

TEST_F(TicketWidgetTest, PreviewButtonsPaintTheirTicketWithARealMonospacedFont) {
  WriteSample();
  TicketConfigView view(session, screen, nullptr);
  EXPECT_TRUE(QFontInfo(view.fonts().upright()).fixedPitch());
  // At most the 16-pixel cell FontWithCell aims for, with room for a fallback two pixels smaller.
  EXPECT_LE(QFontMetrics(view.fonts().upright()).height(), 16);
  EXPECT_GE(QFontMetrics(view.fonts().upright()).height(), 14);
  view.resize(900, 1000);
  view.show();

  int previousHeight = 0;
  // Delivery comes last, so the height read after the loop is the delivery preview's; no sample
  // line may produce red warning text.
  for (TicketKind kind : {TicketKind::WillCall, TicketKind::Miscellaneous, TicketKind::Delivery}) {
    view.previewButton(kind)->click();
    EXPECT_EQ(view.controller().Current().kind, kind);
    const QImage image = view.canvas()->grab().toImage();
    EXPECT_GT(InkOf(image).dark, 1000) << int(kind);
    EXPECT_EQ(InkOf(image).red, 0) << int(kind);
    previousHeight = view.canvas()->minimumHeight();
  }
  EXPECT_GT(previousHeight, 700);  // the delivery ticket is the longest
  EXPECT_TRUE(screen.messages.empty());

  QSignalSpy back(&view, &TicketConfigView::mainViewRequested);
  // Buttons are found by caption; the signal must fire exactly once.
  for (QPushButton* button : view.findChildren<QPushButton*>()) {
    if (button->text() == "Main Screen") button->click();
  }
  EXPECT_EQ(back.count(), 1);
}

TEST_F(TicketWidgetTest, ClosingASectionEditorClosesTheLayoutAndDrawsThePreviewAgain) {
  WriteSample();
  TicketConfigView view(session, screen, nullptr);
  view.show();
  view.previewButton(TicketKind::WillCall)->click();
  const size_t before = view.controller().Current().items.size();
  // The editor deletes the will-call section's first line, then closes.
  QTimer::singleShot(0, [] {
    QWidget* editor = QApplication::activeModalWidget();
    ASSERT_NE(editor, nullptr);
    auto* list = editor->findChild<QTreeWidget*>();
    ASSERT_NE(list, nullptr);
    list->topLevelItem(0)->setSelected(true);
    for (QPushButton* button : editor->findChildren<QPushButton*>()) {
      // Delete asks a question first; the fixture's screen records the question, checked below.
      if (button->text() == "Delete") button->click();
    }
    for (QPushButton* button : editor->findChildren<QPushButton*>()) {
      // Close accepts the editor, so the view marks the section editor closed before recomposing.
      if (button->text() == "Close") button->click();
    }
  });
  view.sectionButton(schema::kSectionWillCall)->click();
  EXPECT_EQ(view.controller().currentSection(), schema::kSectionWillCall);
  // One record fewer on disk, and the recomposed will-call preview has one item fewer.
  EXPECT_EQ(ticket::testing::RecordsOnDisk(temp.Folder()).size(), ticket::SampleLayout().size() - 1);
  EXPECT_EQ(view.controller().Current().kind, TicketKind::WillCall);
  EXPECT_EQ(view.controller().Current().items.size(), before - 1);
  EXPECT_EQ(screen.questions, std::vector<std::string>{"Are you sure you want to delete this record?"});
}

TEST_F(TicketWidgetTest, OverflowWarningsArePaintedRed) {
  // Only the will-call section is written; its lines must produce red warning text, more than 200
  // red pixels.
  WriteLayout(ticket::testing::Section(schema::kSectionWillCall, {{0, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", false}, {0, "0123456789"}}));
  TicketConfigView view(session, screen, nullptr);
  view.resize(900, 400);
  view.show();
  view.previewButton(TicketKind::WillCall)->click();
  EXPECT_GT(InkOf(view.canvas()->grab().toImage()).red, 200);
}

TEST_F(TicketWidgetTest, APreviewExportsToAOnePagePdf) {
  WriteSample();
  TicketConfigView view(session, screen, nullptr);
  view.previewButton(TicketKind::Delivery)->click();
  const QString path = QString::fromStdString(temp.PathOf("delivery.pdf"));
  ASSERT_TRUE(ExportPreviewToPdf(view.controller().Current(), view.fonts(), path));

  QFile pdf(path);
  ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
  const QByteArray bytes = pdf.readAll();
  EXPECT_TRUE(bytes.startsWith("%PDF-"));
  EXPECT_GT(bytes.size(), 5000);
  // Counts page objects by what follows /Type /Page, so /Type /Pages is not counted; the delivery
  // ticket fits on one A4 page.
  EXPECT_EQ(bytes.count("/Type /Page\n") + bytes.count("/Type /Page\r") + bytes.count("/Type /Page "), 1);

  // A file in a folder that does not exist cannot be written, so the export reports false.
  EXPECT_FALSE(ExportPreviewToPdf(view.controller().Current(), view.fonts(),
                                  QString::fromStdString(temp.PathOf("missing/folder/x.pdf"))));

  // The first page rendered, where the PDF renderer is installed.
  const QString renderer = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
  // Skips only after the checks above have run.
  if (renderer.isEmpty()) GTEST_SKIP() << "pdftoppm is not installed; the page was not rendered";
  const QString prefix = QString::fromStdString(temp.PathOf("page"));
  // Renders page 1 alone at 50 dots per inch to prefix.png; -singlefile drops the page-number
  // suffix.
  ASSERT_EQ(QProcess::execute(renderer, {"-png", "-r", "50", "-f", "1", "-l", "1", "-singlefile", path, prefix}), 0);
  const QImage page(prefix + ".png");
  ASSERT_FALSE(page.isNull());
  // A4 is 210 by 297 mm, 8.27 by 11.69 inches, so 413 by 585 dots at 50 per inch.
  EXPECT_NEAR(page.width(), 413, 3);  // A4 at 50 dots per inch
  EXPECT_NEAR(page.height(), 585, 3);
  EXPECT_GT(InkOf(page).dark, 500);
}

TEST_F(TicketWidgetTest, SectionListShowsTheRowsAndTheRecordDialogChecksBeforeClosing) {
  WriteSample();
  SectionListDialog list(session, screen, schema::kSectionTrailer, 0, nullptr);
  ASSERT_EQ(list.list()->topLevelItemCount(), static_cast<int>(list.controller().rows().size()));
  const QTreeWidgetItem* tank = list.list()->topLevelItem(0);
  EXPECT_EQ(tank->text(0), "1");
  EXPECT_EQ(tank->text(1), "18");
  EXPECT_EQ(tank->text(2), "TANK ");
  EXPECT_EQ(tank->text(3), "5");
  EXPECT_EQ(tank->text(4), "YES");
  EXPECT_EQ(list.list()->topLevelItem(3)->text(2), "<< Start Sideways Printing >>");

  ticket::RecordDialogController controller(schema::kSectionTrailer, 0, ticket::DialogMode::New);
  // A new record proposed with order 9 starts with no type chosen and last-on-line checked.
  controller.Propose(9);
  TicketRecordDialog dialog(controller, screen, nullptr);
  EXPECT_EQ(dialog.fieldType()->currentIndex(), -1);
  EXPECT_EQ(dialog.orderNumber()->text(), "9");
  EXPECT_TRUE(dialog.lastOnLine()->isChecked());
  const int subtotal = dialog.fieldType()->findText("Subtotal");
  ASSERT_GE(subtotal, 0);
  dialog.fieldType()->setCurrentIndex(subtotal);
  // setCurrentIndex does not emit activated, so the test emits it as a user's choice would.
  emit dialog.fieldType()->activated(subtotal);
  EXPECT_EQ(dialog.label()->text(), "SUBTOTAL $");
  dialog.padLength()->setText("36");
  dialog.Save();
  EXPECT_EQ(screen.messages, std::vector<std::string>{"Please enter an integer between 0 and 35."});
  // Result 0 means neither accepted nor rejected: the dialog stayed open.
  EXPECT_EQ(dialog.result(), 0);
  dialog.padLength()->setText("12");
  dialog.Save();
  EXPECT_EQ(dialog.result(), QDialog::Accepted);
  // The 10-character label padded to the pad length of 12 gains two spaces.
  EXPECT_EQ(schema::TextOf(controller.BuildRecord().label), "SUBTOTAL $  ");
  EXPECT_EQ(int{controller.BuildRecord().fieldId}, 23);
}

}  // namespace
}  // namespace trk::office::app

int main(int argc, char** argv) {
  // Test discovery runs the program without the test environment.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // The QApplication must exist before any test builds a widget.
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
