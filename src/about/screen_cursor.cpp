#include "screen_cursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace {

// Qt keeps a stack of override cursors: push the hand once, pop it once.
bool hand_shown = false;

}  // namespace

void ShowHandCursor() {
  if (hand_shown) return;
  QGuiApplication::setOverrideCursor(QCursor(Qt::PointingHandCursor));
  hand_shown = true;
}

void ShowDefaultCursor() {
  if (!hand_shown) return;
  QGuiApplication::restoreOverrideCursor();
  hand_shown = false;
}
