#include "page_scroll_area.h"

#include <QScrollBar>

PageScrollArea::PageScrollArea(QWidget* content, QWidget* parent) : QScrollArea(parent) {
  setObjectName(content->objectName() + "Scroll");
  setFrameShape(QFrame::NoFrame);
  setWidgetResizable(true);
  // Tab goes from the last control of the page to the tool bar, not to the
  // area around them.
  setFocusPolicy(Qt::NoFocus);
  setWidget(content);
}

void PageScrollArea::SetLimit(QSize limit) {
  if (limit == limit_) return;
  limit_ = limit;
  updateGeometry();
}

// A page cut by the limit gets a scroll bar, which needs its room too.
QSize PageScrollArea::minimumSizeHint() const {
  QSize page = widget()->minimumSizeHint().expandedTo(widget()->minimumSize());
  QSize wanted = page.boundedTo(limit_);
  if (wanted.height() < page.height()) wanted.rwidth() += verticalScrollBar()->sizeHint().width();
  if (wanted.width() < page.width()) wanted.rheight() += horizontalScrollBar()->sizeHint().height();
  return wanted.boundedTo(limit_.expandedTo(QSize(0, 0)));
}

QSize PageScrollArea::sizeHint() const { return minimumSizeHint(); }
