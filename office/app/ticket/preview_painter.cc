/*
 * Turns a composed preview into pixels with an installed fixed-pitch font: PreviewFonts fixes two
 * fonts once, PreviewExtent measures items with them, and PaintPreview draws each item in its own
 * frame. PrintPreview reuses PaintPreview at printer scale, one page-high band per page;
 * ExportPreviewToPdf only sets up a PDF printer for it.
 */
#include "office/app/ticket/preview_painter.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>

namespace trk::office::app {
namespace {

constexpr int kMargin = 12;
constexpr double kPreviewDpi = 96.0;

// The first listed family that is installed wins, else the system fixed font's family.
QString FixedFamily() {
  const QStringList families = QFontDatabase::families();
  for (const QString& wanted : {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("Liberation Mono"),
                                QStringLiteral("Courier New")}) {
    if (families.contains(wanted)) return wanted;
  }
  return QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
}

// The largest pixel size whose character cell is at most `cellHeight` high.
QFont FontWithCell(const QString& family, int cellHeight) {
  QFont font(family);
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setWeight(QFont::Normal);
  font.setPixelSize(cellHeight);
  // Steps down one pixel until the line height fits; if even 5 pixels is too tall, 5 is kept. A
  // 16-pixel cell whose 16-pixel font reports 19 tries 15 next.
  for (int size = cellHeight; size > 4; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).height() <= cellHeight) break;
  }
  return font;
}

QString ToQt(const std::string& text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

PreviewFonts::PreviewFonts()
    : upright_(FontWithCell(FixedFamily(), ticket::kFontHeight)),
      sideways_(FontWithCell(FixedFamily(), ticket::kSidewaysFontHeight)) {}

const QFont& PreviewFonts::For(const ticket::PreviewItem& item) const {
  // Chosen by font height alone, not rotation; any other height gets the upright font.
  return item.fontHeight == ticket::kSidewaysFontHeight ? sideways_ : upright_;
}

ticket::PreviewMetrics PreviewFonts::Metrics() const {
  return {QFontMetrics(sideways_).horizontalAdvance(QLatin1Char('X'))};
}

QSize PreviewExtent(const ticket::Preview& preview, const PreviewFonts& fonts) {
  int right = 0;
  int bottom = preview.bottom;
  for (const ticket::PreviewItem& item : preview.items) {
    const QFontMetrics metrics(fonts.For(item));
    const int length = metrics.horizontalAdvance(ToQt(item.text));
    // Sideways text runs down from y and lies left of x, so it widens nothing past x.
    if (item.rotation == ticket::kSidewaysRotation) {
      right = std::max(right, item.x);
      bottom = std::max(bottom, item.y + length);
    } else {
      // An upright item at x 10 advancing 80 pixels moves right to 90, giving width 102 with the
      // margin.
      right = std::max(right, item.x + length);
      bottom = std::max(bottom, item.y + metrics.height());
    }
  }
  return {right + kMargin, bottom + kMargin};
}

void PaintPreview(QPainter& painter, const ticket::Preview& preview, const PreviewFonts& fonts) {
  for (const ticket::PreviewItem& item : preview.items) {
    const QFont& font = fonts.For(item);
    painter.setFont(font);
    painter.setPen(item.colour == ticket::TextColour::Red ? QColor(255, 0, 0) : QColor(0, 0, 0));
    const int ascent = QFontMetrics(font).ascent();
    painter.save();
    painter.translate(item.x, item.y);
    // Sideways text reads downward: turned a quarter clockwise on a screen
    // whose y grows downward, its cells lie to the left of x.
    if (item.rotation == ticket::kSidewaysRotation) painter.rotate(90);
    // Drawing at the ascent puts the top of the character cell at the item's origin.
    painter.drawText(0, ascent, ToQt(item.text));
    painter.restore();
  }
}

bool PrintPreview(QPrinter& printer, const ticket::Preview& preview, const PreviewFonts& fonts) {
  QPainter painter;
  if (!painter.begin(&printer)) return false;
  const double scale = printer.resolution() / kPreviewDpi;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  // At least 1 so the loop advances. A4 with 10 mm margins leaves about 1046 preview pixels, so a
  // preview 1100 high prints from tops 0 and 1046.
  const int pageHeight = std::max(1, static_cast<int>(std::floor(page.height() / scale)));
  const int height = PreviewExtent(preview, fonts).height();
  for (int top = 0; top < height; top += pageHeight) {
    if (top > 0) printer.newPage();
    painter.save();
    painter.scale(scale, scale);
    // Clipped before translating, so the clip stays on the page while the preview slides up by
    // top.
    painter.setClipRect(0, 0, static_cast<int>(page.width() / scale), pageHeight);
    painter.translate(0, -top);
    PaintPreview(painter, preview, fonts);
    painter.restore();
  }
  return painter.end();
}

bool ExportPreviewToPdf(const ticket::Preview& preview, const PreviewFonts& fonts, const QString& path) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(path);
  printer.setPageSize(QPageSize(QPageSize::A4));
  printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
  return PrintPreview(printer, preview, fonts);
}

}  // namespace trk::office::app
