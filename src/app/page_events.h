// What the pages share in their keys and drops: Enter presses a page's
// default button (outside a dialog Qt has none), and a file dropped from a
// file manager is taken as the page's source.
#pragma once

#include <QString>
#include <functional>

class QEvent;
class QKeyEvent;
class QMimeData;
class QObject;
class QPushButton;
class QWidget;

// Enter or Return without a modifier.
bool IsEnterKey(const QKeyEvent* key);

// The first local file among the dropped items, if any.
QString DroppedFile(const QMimeData* mime);

// For a drag or drop event that carries a local file: that file, with the
// event accepted as a copy; empty for any other event.
QString TakeDroppedFile(QEvent* event);

// Lets page see the drops and keys of every control on it.
void WatchControls(QWidget* page);

// A page's filter for the events of its controls: Enter that reaches the
// page presses default_button when it is enabled, and a dropped file goes
// to choose. Whether the event was taken; the page passes on any other.
// Controls that take Enter themselves (a focused button) never pass it on.
bool TakePageEvent(QWidget* page, QObject* watched, QEvent* event, QPushButton* default_button,
                   const std::function<void(const QString&)>& choose);
