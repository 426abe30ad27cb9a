/*
 * Draws a frame around the focused control by moving one transparent widget from control to
 * control. The application's focusChanged signal leads to Follow, which picks the target, watches
 * it with an event filter and makes the ring its sibling; Place then fits the ring to the target,
 * and runs again when the target moves, resizes, shows or hides.
 */
#include "focus_ring.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <cmath>

namespace {

constexpr int kRingWidth = 2;
constexpr double kLeastContrast = 3.0;  // what a focus indicator needs to be seen

// Relative luminance as WCAG defines it: 0 for black, 1 for white.
double Luminance(const QColor& color) {
  auto channel = [](double value) { return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4); };
  return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

}  // namespace

double FocusRing::Contrast(const QColor& a, const QColor& b) {
  double la = Luminance(a), lb = Luminance(b);
  // White against black gives 1.05 / 0.05 = 21; the 0.05 also keeps the divisor above zero.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

FocusRing::FocusRing(QWidget* window) : QWidget(window), window_(window) {
  setObjectName("FocusRing");
  // The ring is raised over the control, so clicks have to pass through it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setAttribute(Qt::WA_NoSystemBackground);
  setFocusPolicy(Qt::NoFocus);
  hide();
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { Follow(now); });
}

QColor FocusRing::RingColor(const QPalette& palette) {
  const QColor background = palette.color(QPalette::Window);
  QColor ring = palette.color(QPalette::Highlight);
  const bool dark_background = Luminance(background) < 0.5;
  // Scaling cannot brighten a pure black highlight, so the steps are limited and the text colour
  // stands in when they fall short.
  for (int step = 0; step < 8 && Contrast(ring, background) < kLeastContrast; ++step) {
    ring = dark_background ? ring.lighter(130) : ring.darker(130);
  }
  return Contrast(ring, background) < kLeastContrast ? palette.color(QPalette::WindowText) : ring;
}

// The ring is a sibling of the control, so it scrolls with it.
void FocusRing::Follow(QWidget* focused) {
  if (target_) target_->removeEventFilter(this);
  target_ = focused && focused != window_ && focused->window() == window_ ? focused : nullptr;
  // A spin box's line edit stands for the spin box.
  if (target_ && target_->parentWidget() && qobject_cast<QAbstractSpinBox*>(target_->parentWidget())) {
    target_ = target_->parentWidget();
  }
  if (!target_ || !target_->parentWidget()) {
    hide();
    return;
  }
  target_->installEventFilter(this);
  // Comes before Place, because the target's geometry is in its parent's coordinates. Changing the
  // parent hides a widget; Place shows it again.
  setParent(target_->parentWidget());
  Place();
}

void FocusRing::Place() {
  if (!target_ || !target_->isVisible()) {
    hide();
    return;
  }
  setGeometry(target_->geometry().adjusted(-kRingWidth, -kRingWidth, kRingWidth, kRingWidth));
  show();
  raise();
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_) {
    switch (event->type()) {
      case QEvent::Move:
      case QEvent::Resize:
      case QEvent::Show:
      case QEvent::Hide:
        Place();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(RingColor(palette()), kRingWidth);
  painter.setPen(pen);
  painter.drawRoundedRect(
      QRectF(rect()).adjusted(kRingWidth / 2.0, kRingWidth / 2.0, -kRingWidth / 2.0, -kRingWidth / 2.0), 3, 3);
}
