/*
 * Keeps a copy of the last preview and paints it on white; Show stores it, makes the preview's
 * extent the minimum size so an enclosing scroll area scrolls it, and asks for a repaint.
 */
#include "office/app/ticket/preview_canvas.h"

#include <QPainter>

namespace trk::office::app {

PreviewCanvas::PreviewCanvas(const PreviewFonts& fonts, QWidget* parent) : QWidget(parent), fonts_(fonts) {
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Qt::white);
  setPalette(colours);
}

void PreviewCanvas::Show(const ticket::Preview& preview) {
  preview_ = preview;
  setMinimumSize(PreviewExtent(preview_, fonts_));
  update();
}

void PreviewCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  PaintPreview(painter, preview_, fonts_);
}

}  // namespace trk::office::app
