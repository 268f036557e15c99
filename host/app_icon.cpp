/*
 * Draws the application icon with QPainter at three sizes and gathers them into one QIcon. Each
 * size is drawn from the same 64-unit design: a rounded square, a "T" outline and a dot, each
 * filled with its own colour.
 */
#include "host/app_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace tessaron::host {

namespace {
// Drawn on a 64-unit canvas: a rounded square, a "T" and a dot.
QPixmap draw(int size) {
  QPixmap pm(size, size);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  // Maps the 64-unit design onto the pixmap; for example, size 32 gives a factor of 0.5.
  p.scale(size / 64.0, size / 64.0);
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0x2f, 0x5d, 0x50));
  p.drawRoundedRect(QRectF(0, 0, 64, 64), 14, 14);
  QPainterPath t;
  t.moveTo(18, 20);
  t.lineTo(46, 20);
  t.lineTo(46, 26);
  t.lineTo(35, 26);
  t.lineTo(35, 48);
  t.lineTo(29, 48);
  t.lineTo(29, 26);
  t.lineTo(18, 26);
  t.closeSubpath();
  p.setBrush(QColor(0xf4, 0xef, 0xe6));
  p.drawPath(t);
  p.setBrush(QColor(0xe0, 0xa8, 0x4f));
  p.drawEllipse(QPointF(46, 44), 5, 5);
  return pm;
}
}  // namespace

QIcon appIcon() {
  QIcon icon;
  for (int size : {32, 128, 256}) icon.addPixmap(draw(size));
  return icon;
}

}  // namespace tessaron::host
