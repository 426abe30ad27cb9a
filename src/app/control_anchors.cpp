#include "control_anchors.h"

#include <QEvent>
#include <QWidget>

namespace {

// Start and length of a control along one axis for a container that grew by
// delta: anchored to the far edge only, it moves; to both edges, it stretches.
void Stretch(int& start, int& length, bool near_edge, bool far_edge, int delta) {
  if (far_edge && near_edge) {
    length += delta;
  } else if (far_edge) {
    start += delta;
  }
}

}  // namespace

ControlAnchors::ControlAnchors(QWidget* container, QSize design_size)
    : QObject(container), container_(container), design_size_(design_size) {
  container->installEventFilter(this);
}

void ControlAnchors::Anchor(QWidget* control, Qt::Edges edges) {
  entries_.push_back({control, control->geometry(), edges});
  Place(entries_.back(), container_->size());
}

bool ControlAnchors::eventFilter(QObject* watched, QEvent* event) {
  if (watched == container_ && event->type() == QEvent::Resize) {
    for (const Entry& entry : entries_) Place(entry, container_->size());
  }
  return QObject::eventFilter(watched, event);
}

void ControlAnchors::Place(const Entry& entry, QSize size) const {
  int x = entry.design.x(), width = entry.design.width();
  int y = entry.design.y(), height = entry.design.height();
  Stretch(x, width, entry.edges & Qt::LeftEdge, entry.edges & Qt::RightEdge,
          size.width() - design_size_.width());
  Stretch(y, height, entry.edges & Qt::TopEdge, entry.edges & Qt::BottomEdge,
          size.height() - design_size_.height());
  entry.control->setGeometry(x, y, width, height);
}
