// Holds a page's controls. It asks for the page's whole minimum size, so
// that the window's minimum follows from the page's layout, but never for
// more than the screen leaves it: on a smaller screen the page scrolls and
// every control stays in reach.
#pragma once

#include <QScrollArea>
#include <QSize>

class PageScrollArea : public QScrollArea {
  Q_OBJECT

 public:
  explicit PageScrollArea(QWidget* content, QWidget* parent = nullptr);

  // The most this area asks for; larger pages scroll.
  void SetLimit(QSize limit);

  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 private:
  QSize limit_{QWIDGETSIZE_MAX, QWIDGETSIZE_MAX};
};
