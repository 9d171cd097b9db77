// The area of the ticket view where the last preview is painted.
#pragma once

#include <QWidget>

#include "office/app/ticket/preview_painter.h"
#include "office/ticket/composer.h"

namespace trk::office::app {

class PreviewCanvas final : public QWidget {
 public:
  PreviewCanvas(const PreviewFonts& fonts, QWidget* parent);
  void Show(const ticket::Preview& preview);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const PreviewFonts& fonts_;
  ticket::Preview preview_;
};

}  // namespace trk::office::app
