#include "log_follower.h"

#include <QPlainTextEdit>
#include <QScrollBar>

LogFollower::LogFollower(QPlainTextEdit* log) : QObject(log), log_(log) {
  QScrollBar* bar = log_->verticalScrollBar();
  connect(bar, &QScrollBar::rangeChanged, this, &LogFollower::RangeChanged);
  connect(bar, &QScrollBar::valueChanged, this, &LogFollower::ValueChanged);
}

void LogFollower::ShowEnd() {
  following_ = true;
  RangeChanged();
}

// A new line or a lower log moves the end: follow it.
void LogFollower::RangeChanged() {
  if (!following_) return;
  QScrollBar* bar = log_->verticalScrollBar();
  bar->setValue(bar->maximum());
}

// Only the user moves the view away from the end; the log's own moves keep
// it there.
void LogFollower::ValueChanged(int value) { following_ = value >= log_->verticalScrollBar()->maximum(); }
