/*
 * Gives pages a shared way to handle Enter and dropped files. WatchControls makes a page the event
 * filter for itself and its existing children; TakePageEvent then sorts what arrives. A drag is
 * accepted while it moves, but only the drop itself calls choose.
 */
#include "page_events.h"

#include <QDropEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMimeData>
#include <QPushButton>
#include <QUrl>
#include <QWidget>

bool IsEnterKey(const QKeyEvent* key) {
  // Enter on the numeric pad carries KeypadModifier; clearing it lets that key count, while
  // Ctrl+Enter still fails.
  Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

QString DroppedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
  }
  return {};
}

QString TakeDroppedFile(QEvent* event) {
  switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
      break;
    default:
      return {};
  }
  // Drag enter and drag move events derive from QDropEvent, so the cast holds for all three types.
  auto* drop = static_cast<QDropEvent*>(event);
  QString path = DroppedFile(drop->mimeData());
  if (path.isEmpty()) return {};
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  return path;
}

void WatchControls(QWidget* page) {
  page->setAcceptDrops(true);
  page->installEventFilter(page);
  for (QWidget* child : page->findChildren<QWidget*>()) child->installEventFilter(page);
}

bool TakePageEvent(QWidget* page, QObject* watched, QEvent* event, QPushButton* default_button,
                   const std::function<void(const QString&)>& choose) {
  if (watched == page && event->type() == QEvent::KeyPress && IsEnterKey(static_cast<QKeyEvent*>(event))) {
    if (default_button->isEnabled()) default_button->click();
    return true;
  }
  const QString dropped = TakeDroppedFile(event);
  if (dropped.isEmpty()) return false;
  if (event->type() == QEvent::Drop) choose(dropped);
  return true;
}
