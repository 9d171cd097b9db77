// Paints a composed ticket preview (office/ticket/composer.h) with a real
// monospaced font: on the view's canvas, on a printer, into a PDF file.
//
// Contract:
//  - PreviewFonts picks an installed fixed-pitch font (DejaVu Sans Mono where
//    present) at the cell heights the preview asks for: 16 pixels upright,
//    14 sideways. Metrics() reports the sideways advance the composer needs.
//  - Painting only draws the items: no composing, no file access.
//  - Printing keeps the preview's size (a preview pixel is 1/96 inch) and
//    runs onto further pages when the ticket is longer than one.
#pragma once

#include <QFont>
#include <QSize>
#include <QString>

#include "office/ticket/composer.h"

class QPainter;
class QPrinter;

namespace trk::office::app {

class PreviewFonts {
 public:
  PreviewFonts();
  const QFont& upright() const { return upright_; }
  const QFont& sideways() const { return sideways_; }
  const QFont& For(const ticket::PreviewItem& item) const;
  ticket::PreviewMetrics Metrics() const;

 private:
  QFont upright_;
  QFont sideways_;
};

// The size the items cover from (0, 0), with a margin.
QSize PreviewExtent(const ticket::Preview& preview, const PreviewFonts& fonts);
void PaintPreview(QPainter& painter, const ticket::Preview& preview, const PreviewFonts& fonts);
// False when the printer could not be started.
bool PrintPreview(QPrinter& printer, const ticket::Preview& preview, const PreviewFonts& fonts);
bool ExportPreviewToPdf(const ticket::Preview& preview, const PreviewFonts& fonts, const QString& path);

}  // namespace trk::office::app
