#include "tool_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <functional>

namespace {

constexpr int kSide = 24;
const QColor kInk(40, 60, 110);
const QColor kPaper(250, 250, 245);
const QColor kAccent(200, 70, 40);

QIcon Draw(const std::function<void(QPainter&)>& paint) {
  QPixmap pixmap(kSide, kSide);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  paint(painter);
  return QIcon(pixmap);
}

// A sheet of paper with a folded corner at (x, y), w x h.
void Sheet(QPainter& p, qreal x, qreal y, qreal w, qreal h) {
  QPainterPath path;
  path.moveTo(x, y);
  path.lineTo(x + w - 5, y);
  path.lineTo(x + w, y + 5);
  path.lineTo(x + w, y + h);
  path.lineTo(x, y + h);
  path.closeSubpath();
  p.setPen(QPen(kInk, 1.2));
  p.setBrush(kPaper);
  p.drawPath(path);
  p.drawLine(QPointF(x + w - 5, y), QPointF(x + w - 5, y + 5));
  p.drawLine(QPointF(x + w - 5, y + 5), QPointF(x + w, y + 5));
}

void TextLines(QPainter& p, qreal x, qreal y, qreal w, int count) {
  p.setPen(QPen(kInk, 1));
  for (int i = 0; i < count; ++i) p.drawLine(QPointF(x, y + 3 * i), QPointF(x + w, y + 3 * i));
}

}  // namespace

QIcon SplitIcon() {
  return Draw([](QPainter& p) {
    // One file cut into two pieces.
    Sheet(p, 2.5, 2.5, 9, 19);
    Sheet(p, 13.5, 2.5, 8, 19);
    p.setPen(QPen(kAccent, 1.6, Qt::DashLine));
    p.drawLine(QPointF(12.5, 0.5), QPointF(12.5, 23.5));
  });
}

QIcon JoinIcon() {
  return Draw([](QPainter& p) {
    // Two pieces flowing into one file.
    Sheet(p, 1.5, 1.5, 7, 9);
    Sheet(p, 1.5, 13.5, 7, 9);
    Sheet(p, 14.5, 5.5, 8, 13);
    p.setPen(QPen(kAccent, 1.6));
    p.drawLine(QPointF(9.5, 6), QPointF(13.5, 11));
    p.drawLine(QPointF(9.5, 18), QPointF(13.5, 13));
  });
}

QIcon LogIcon() {
  return Draw([](QPainter& p) {
    // A page of log lines.
    Sheet(p, 3.5, 1.5, 17, 21);
    TextLines(p, 6.5, 7.5, 11, 5);
  });
}

QIcon ReadMeIcon() {
  return Draw([](QPainter& p) {
    // An open book.
    p.setPen(QPen(kInk, 1.2));
    p.setBrush(kPaper);
    p.drawRect(QRectF(1.5, 4.5, 10, 15));
    p.drawRect(QRectF(12.5, 4.5, 10, 15));
    TextLines(p, 3.5, 8.5, 6, 4);
    TextLines(p, 14.5, 8.5, 6, 4);
  });
}

QIcon AboutIcon() {
  return Draw([](QPainter& p) {
    // An "i" in a circle.
    p.setPen(QPen(kInk, 1.4));
    p.setBrush(QColor(225, 235, 250));
    p.drawEllipse(QRectF(1.5, 1.5, 21, 21));
    p.setPen(Qt::NoPen);
    p.setBrush(kInk);
    p.drawEllipse(QRectF(10.5, 5.5, 3, 3));
    p.drawRect(QRectF(10.5, 10, 3, 9));
  });
}
