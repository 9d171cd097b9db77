/*
 * Paints one design at three pixel sizes and bundles them into one QIcon. Each pixmap starts
 * transparent, gets a rounded tile in the first colour, and then gets a drop in the second colour
 * on top.
 */
#include "platform/qt/program_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace trk::qtsupport {
namespace {

QPixmap DrawIcon(int size, QColor tile, QColor dropColour) {
  QPixmap pixmap(size, size);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  const qreal s = size;
  painter.setPen(Qt::NoPen);
  painter.setBrush(tile);
  painter.drawRoundedRect(QRectF(0, 0, s, s), s * 0.18, s * 0.18);

  QPainterPath drop;
  // Every point is a fraction of the side, so all three sizes share one shape; at 32 pixels the
  // tip sits at (16, 3.84).
  drop.moveTo(s * 0.5, s * 0.12);
  drop.cubicTo(s * 0.62, s * 0.34, s * 0.80, s * 0.50, s * 0.80, s * 0.64);
  drop.cubicTo(s * 0.80, s * 0.82, s * 0.66, s * 0.90, s * 0.5, s * 0.90);
  drop.cubicTo(s * 0.34, s * 0.90, s * 0.20, s * 0.82, s * 0.20, s * 0.64);
  drop.cubicTo(s * 0.20, s * 0.50, s * 0.38, s * 0.34, s * 0.5, s * 0.12);
  painter.setBrush(dropColour);
  painter.drawPath(drop);
  return pixmap;
}

}  // namespace

QIcon ProgramIcon(QColor tile, QColor drop) {
  QIcon icon;
  for (const int size : {16, 32, 48}) icon.addPixmap(DrawIcon(size, tile, drop));
  return icon;
}

}  // namespace trk::qtsupport
