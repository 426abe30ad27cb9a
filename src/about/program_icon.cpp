/*
 * Renders the SVG resource onto transparent pixmaps and gathers seven sizes of it into one icon.
 */
#include "program_icon.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

const char kPicture[] = ":/icons/partiva.svg";

}  // namespace

QPixmap PartivaPicture(int side, qreal device_pixel_ratio) {
  // Side 16 at ratio 1.5 gives 24 x 24 device pixels, still shown as 16.
  QPixmap pixmap(QSize(side, side) * device_pixel_ratio);
  pixmap.fill(Qt::transparent);
  QSvgRenderer renderer{QString(kPicture)};
  QPainter painter(&pixmap);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(device_pixel_ratio);
  return pixmap;
}

QIcon PartivaIcon() {
  QIcon icon;
  for (int side : {16, 24, 32, 48, 64, 128, 256}) icon.addPixmap(PartivaPicture(side, 1.0));
  return icon;
}
