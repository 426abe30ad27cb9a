#include "window_run_host.h"

#include <QDateTime>
#include <QMutexLocker>
#include <utility>

namespace {

constexpr int kFlushIntervalMs = 25;

}  // namespace

WindowRunHost::WindowRunHost(QObject* parent) : QObject(parent), locale_(QLocale::system()) {
  flush_timer_.setSingleShot(true);
  flush_timer_.setInterval(kFlushIntervalMs);
  connect(&flush_timer_, &QTimer::timeout, this, &WindowRunHost::Flush);
  connect(this, &WindowRunHost::FlushRequested, this,
          [this] {
            if (!flush_timer_.isActive()) flush_timer_.start();
          },
          Qt::QueuedConnection);
}

QString WindowRunHost::TimeStamp() const {
  QDateTime now = QDateTime::currentDateTime();
  return locale_.toString(now.date(), QLocale::ShortFormat) + ' ' +
         locale_.toString(now.time(), QLocale::LongFormat);
}

void WindowRunHost::AddToLog(bool time_stamp, const std::string& message) {
  QString line = QString::fromUtf8(message);
  if (time_stamp) line = TimeStamp() + ": " + line;
  QMutexLocker lock(&mutex_);
  lines_.append(line);
  RequestFlushLocked();
}

void WindowRunHost::ClearLog() {
  QMutexLocker lock(&mutex_);
  // Lines not yet shown would be cleared away anyway.
  lines_.clear();
  clear_ = true;
  RequestFlushLocked();
}

void WindowRunHost::SetProgress(int position) {
  QMutexLocker lock(&mutex_);
  progress_ = position;
  RequestFlushLocked();
}

void WindowRunHost::SetCancelEnabled(bool enabled) {
  QMutexLocker lock(&mutex_);
  cancel_enabled_ = enabled;
  RequestFlushLocked();
}

void WindowRunHost::RequestFlushLocked() {
  if (flush_requested_) return;
  flush_requested_ = true;
  emit FlushRequested();
}

void WindowRunHost::Flush() {
  bool clear;
  QStringList lines;
  std::optional<int> progress;
  std::optional<bool> cancel_enabled;
  {
    QMutexLocker lock(&mutex_);
    clear = std::exchange(clear_, false);
    lines.swap(lines_);
    progress = std::exchange(progress_, std::nullopt);
    cancel_enabled = std::exchange(cancel_enabled_, std::nullopt);
    flush_requested_ = false;
  }
  flush_timer_.stop();
  if (clear) emit LogCleared();
  if (!lines.isEmpty()) emit LinesAdded(lines.join('\n'));
  if (progress) emit ProgressChanged(*progress);
  if (cancel_enabled) emit CancelEnabledChanged(*cancel_enabled);
}
