/*
 * Gathers a run's reports under mutex_ and passes them on in batches. The first report after a
 * batch emits FlushRequested, which starts a timer on this object's thread; the timer runs Flush,
 * which takes everything and emits the signals. Log lines are all kept, but of positions and byte
 * counts only the latest survives.
 */
#include "window_run_host.h"

#include <QMutexLocker>
#include <utility>

#include "support/local_time_stamp.h"

namespace {

constexpr int kFlushIntervalMs = 25;

}  // namespace

WindowRunHost::WindowRunHost(QObject* parent) : QObject(parent) {
  flush_timer_.setSingleShot(true);
  flush_timer_.setInterval(kFlushIntervalMs);
  connect(&flush_timer_, &QTimer::timeout, this, &WindowRunHost::Flush);
  // Queued because a QTimer may only be started on its own thread.
  connect(
      this, &WindowRunHost::FlushRequested, this,
      [this] {
        if (!flush_timer_.isActive()) flush_timer_.start();
      },
      Qt::QueuedConnection);
}

QString WindowRunHost::TimeStamp() { return QString::fromLocal8Bit(partiva::LocalTimeStamp()); }

// Drops only the byte count and the phase; log lines not yet shown are still delivered.
void WindowRunHost::StartRun() {
  QMutexLocker lock(&mutex_);
  progress_bytes_.reset();
  phase_.reset();
}

void WindowRunHost::AddToLog(bool time_stamp, const std::string& message) {
  QString text = QString::fromUtf8(message);
  // The stamp is the time of the report, not of its display.
  QString line = time_stamp ? TimeStamp() + ": " + text : text;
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

void WindowRunHost::SetProgressBytes(int64_t done, int64_t total) {
  QMutexLocker lock(&mutex_);
  progress_bytes_ = std::make_pair(done, total);
  RequestFlushLocked();
}

void WindowRunHost::BeginPhase(partiva::RunPhase phase, int64_t total) {
  QMutexLocker lock(&mutex_);
  // What is not yet shown of the last phase's count would be read as the
  // new one's; its bar's position stands where a phase without a count
  // leaves the bar.
  if (total > 0) progress_.reset();
  progress_bytes_.reset();
  phase_ = std::make_pair(phase, total);
  RequestFlushLocked();
}

void WindowRunHost::SetCancelEnabled(bool enabled) {
  QMutexLocker lock(&mutex_);
  cancel_enabled_ = enabled;
  RequestFlushLocked();
}

// One request per batch is enough. The connection is queued, so the emit only posts an event and
// Flush does not run while mutex_ is held.
void WindowRunHost::RequestFlushLocked() {
  if (flush_requested_) return;
  flush_requested_ = true;
  emit FlushRequested();
}

void WindowRunHost::Flush() {
  bool clear;
  QStringList lines;
  std::optional<int> progress;
  std::optional<std::pair<int64_t, int64_t>> progress_bytes;
  std::optional<std::pair<partiva::RunPhase, int64_t>> phase;
  std::optional<bool> cancel_enabled;
  {
    QMutexLocker lock(&mutex_);
    clear = std::exchange(clear_, false);
    lines.swap(lines_);
    progress = std::exchange(progress_, std::nullopt);
    progress_bytes = std::exchange(progress_bytes_, std::nullopt);
    phase = std::exchange(phase_, std::nullopt);
    cancel_enabled = std::exchange(cancel_enabled_, std::nullopt);
    // Reset under the same lock as the take, so a later report asks for a new flush.
    flush_requested_ = false;
  }
  flush_timer_.stop();
  // Emitted with the lock released, so a slot may call back into this host. Clearing goes first,
  // since the remaining lines were added after it.
  if (clear) emit LogCleared();
  if (!lines.isEmpty()) emit LinesAdded(lines.join('\n'));
  if (phase) emit PhaseBegan(phase->first, phase->second);
  if (progress) emit ProgressChanged(*progress);
  if (progress_bytes) emit ProgressBytesChanged(progress_bytes->first, progress_bytes->second);
  if (cancel_enabled) emit CancelEnabledChanged(*cancel_enabled);
}
