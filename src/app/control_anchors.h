// Keeps controls at fixed distances from the edges of their container while
// the container is resized, the way the window's design places them: each
// control holds its distance to the edges it is anchored to and, when
// anchored to two opposite edges, stretches with the container.
#pragma once

#include <QObject>
#include <QRect>
#include <QSize>
#include <QVector>

class QWidget;

class ControlAnchors : public QObject {
  Q_OBJECT

 public:
  // container's size at design time is design_size; the controls' design
  // geometries are taken from their geometry when they are anchored.
  ControlAnchors(QWidget* container, QSize design_size);

  // edges: any of Qt::LeftEdge, Qt::TopEdge, Qt::RightEdge, Qt::BottomEdge.
  // A control anchored to neither edge of an axis keeps its design offset.
  void Anchor(QWidget* control, Qt::Edges edges);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct Entry {
    QWidget* control;
    QRect design;
    Qt::Edges edges;
  };

  void Place(const Entry& entry, QSize size) const;

  QWidget* container_;
  QSize design_size_;
  QVector<Entry> entries_;
};
