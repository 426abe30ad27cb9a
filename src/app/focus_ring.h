// A ring around the control that has the keyboard focus, in a colour that
// stands out from the window's background: some palettes (dark ones among
// them) draw the style's own focus frame in a colour close to it.
#pragma once

#include <QColor>
#include <QPointer>
#include <QWidget>

class FocusRing : public QWidget {
  Q_OBJECT

 public:
  // Follows the focus among window's controls.
  explicit FocusRing(QWidget* window);

  // The ring's colour: the palette's highlight, lightened or darkened until
  // it stands out from the window's background.
  static QColor RingColor(const QPalette& palette);
  // How far two colours stand apart, from 1 (the same) to 21 (black and white).
  static double Contrast(const QColor& a, const QColor& b);
  QWidget* Target() const { return target_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Follow(QWidget* focused);
  void Place();

  QWidget* window_;
  QPointer<QWidget> target_;
};
