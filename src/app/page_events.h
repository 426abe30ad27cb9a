// What the pages share in their keys and drops: Enter presses a page's
// default button (outside a dialog Qt has none), and a file dropped from a
// file manager is taken as the page's source.
#pragma once

#include <QString>

class QEvent;
class QKeyEvent;
class QMimeData;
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
