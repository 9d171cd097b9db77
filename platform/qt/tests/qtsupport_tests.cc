// The shared widgets offscreen: the message list's rows, its limit and how it
// keeps the newest row in view; the about box's texts and keys; the pictures.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "platform/qt/about_box.h"
#include "platform/qt/log_list.h"
#include "platform/qt/program_icon.h"
#include "platform/qt/screenshot.h"

namespace trk::qtsupport {
namespace {

TEST(LogListRows, LineBreaksMakeRowsButNeverBlankRows) {
  // Runs of CR and LF count as one break, and a line made only of breaks gives a single empty row,
  // the same as the empty line.
  const struct {
    const char* line;
    QStringList rows;
  } cases[] = {
      {"plain", {"plain"}},
      {"", {""}},
      {"first\r\nsecond", {"first", "second"}},
      {"first\nsecond\n", {"first", "second"}},
      {"Logging All Records Found in CompTran File\n", {"Logging All Records Found in CompTran File"}},
      {"a\r\rb\n\nc\r", {"a", "b", "c"}},
      {"\r\n", {""}},
  };
  for (const auto& c : cases) EXPECT_EQ(RowsOfLine(QString::fromUtf8(c.line)), c.rows) << c.line;
}

class LogListTest : public ::testing::Test {
 protected:
  // At 300 by 120 only a few rows fit, so the scroll bar has a range to follow.
  LogListTest() {
    list_.resize(300, 120);
    list_.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&list_));
  }
  void AddNumbered(int from, int to) {
    for (int i = from; i <= to; ++i) list_.AddLine(QStringLiteral("line %1").arg(i));
    // Lets queued scroll bar range changes reach ScrollRangeChanged before the test inspects the
    // view.
    QCoreApplication::processEvents();
  }
  bool NewestShown() const {
    // The newest row counts as shown only when its whole rectangle lies inside the viewport.
    const QRect last = list_.visualItemRect(list_.item(list_.count() - 1));
    return list_.viewport()->rect().contains(last);
  }

  LogList list_{100, nullptr};
};

TEST_F(LogListTest, KeepsTheNewestHundredRowsInView) {
  AddNumbered(1, 150);
  ASSERT_EQ(list_.count(), 100);
  EXPECT_EQ(list_.item(0)->text(), "line 51");
  EXPECT_EQ(list_.item(99)->text(), "line 150");
  EXPECT_TRUE(NewestShown());

  // One line with a break makes two rows, so two more old rows go and the count stays at 100.
  list_.AddLine("two\r\nrows");
  EXPECT_EQ(list_.count(), 100);
  EXPECT_EQ(list_.rowTexts().mid(98), (QStringList{"two", "rows"}));
}

TEST_F(LogListTest, AReaderWhoScrolledUpIsNotMovedByNewRows) {
  AddNumbered(1, 40);
  // Moving the bar below its maximum clears followNewest_; the ten lines added next only grow the
  // range and must leave the value at 3.
  list_.verticalScrollBar()->setValue(3);
  AddNumbered(41, 50);
  EXPECT_FALSE(list_.followsNewest());
  EXPECT_EQ(list_.verticalScrollBar()->value(), 3);

  // scrollToBottom sets the value to the maximum, which turns following back on.
  list_.scrollToBottom();
  AddNumbered(51, 60);
  EXPECT_TRUE(list_.followsNewest());
  EXPECT_TRUE(NewestShown());
}

TEST_F(LogListTest, AResizeKeepsWhatWasInView) {
  AddNumbered(1, 60);
  list_.resize(300, 60);  // fewer rows fit: the newest must stay in view
  QCoreApplication::processEvents();
  EXPECT_TRUE(NewestShown());
  list_.resize(200, 200);
  QCoreApplication::processEvents();
  EXPECT_TRUE(NewestShown());

  // After scrolling to 5, a resize must keep the same row at the top instead of jumping to the
  // end.
  list_.verticalScrollBar()->setValue(5);
  const int top = list_.indexAt(QPoint(1, 1)).row();
  list_.resize(300, 90);
  QCoreApplication::processEvents();
  EXPECT_EQ(list_.indexAt(QPoint(1, 1)).row(), top);
  EXPECT_FALSE(list_.followsNewest());
}

TEST(AboutBox, ShowsTheCallersTextsAndClosesFromTheKeyboard) {
  const QIcon icon = ProgramIcon(Qt::darkBlue, Qt::yellow);
  AboutBox box(nullptr, {.title = "About TRKOffice",
                         .icon = icon,
                         .versionLine = "TRKOffice Version v1.24",
                         .versions = {{"PWOKV", "v1.10"}, {"TQTQPF32", "v1.02"}},
                         .closeText = "OK"});
  EXPECT_EQ(box.windowTitle(), "About TRKOffice");
  QStringList labels;
  for (const QLabel* label : box.findChildren<QLabel*>()) labels << label->text();
  EXPECT_TRUE(labels.contains("TRKOffice Version v1.24"));
  EXPECT_TRUE(labels.contains("PWOKV"));
  EXPECT_TRUE(labels.contains("TQTQPF32"));
  EXPECT_EQ(box.versionField(0)->text(), "v1.10");
  EXPECT_EQ(box.versionField(1)->text(), "v1.02");
  EXPECT_TRUE(box.versionField(0)->isReadOnly());
  EXPECT_EQ(box.closeButton()->text(), "OK");

  box.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  // The close button has focus when the box is shown, so Return accepts the dialog and hides it.
  EXPECT_EQ(QApplication::focusWidget(), box.closeButton());
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(box.result(), QDialog::Accepted);
  EXPECT_FALSE(box.isVisible());
}

TEST(ProgramIcon, HasTheThreeSizesInTheGivenColours) {
  const QIcon icon = ProgramIcon(QColor(10, 20, 30), QColor(200, 150, 50));
  for (const int size : {16, 32, 48}) {
    const QImage image = icon.pixmap(size, size).toImage();
    ASSERT_EQ(image.size(), QSize(size, size));
    // At a column of size/8, half way down, the point lies on the tile but outside the drop; three
    // quarters down the middle column, it lies inside the drop.
    EXPECT_EQ(image.pixelColor(size / 8, size / 2), QColor(10, 20, 30));
    EXPECT_EQ(image.pixelColor(size / 2, size * 3 / 4), QColor(200, 150, 50));
  }
}

TEST(SaveWindowImage, WritesThePictureOfAWindow) {
  QTemporaryDir folder;
  QLabel window("a window");
  window.resize(160, 60);
  const QString file = folder.filePath("window.png");
  ASSERT_TRUE(SaveWindowImage(window, file));
  const QImage image(file);
  // The saved file is in device pixels, so the widget's size is scaled by its pixel ratio.
  EXPECT_EQ(image.size(), window.size() * window.devicePixelRatio());
  // A path inside a folder that does not exist cannot be written, so false comes back.
  EXPECT_FALSE(SaveWindowImage(window, folder.filePath("missing/window.png")));
}

}  // namespace
}  // namespace trk::qtsupport

int main(int argc, char** argv) {
  // Chooses offscreen only when the caller named no platform, and does so before QApplication
  // reads the variable.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
