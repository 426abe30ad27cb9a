// The window's run host. A run calls it on its worker thread; it collects
// what the run reports and hands it to the window's thread in batches, so a
// run that logs thousands of lines a second neither waits for the widgets
// nor floods the event loop with one event per line.
#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <optional>
#include <string>
#include <utility>

#include "run/run_host.h"

class WindowRunHost : public QObject, public partiva::RunHost {
  Q_OBJECT

 public:
  explicit WindowRunHost(QObject* parent = nullptr);

  // Any thread.
  void AddToLog(bool time_stamp, const std::string& message) override;
  void ClearLog() override;
  void SetProgress(int position) override;
  void SetProgressBytes(int64_t done, int64_t total) override;
  void SetCancelEnabled(bool enabled) override;
  void BeginPhase(partiva::RunPhase phase, int64_t total) override;

  // The local date and time of the log, in the same form as on the terminal.
  static QString TimeStamp();

  // Window thread, before a run starts: forgets what the last run said.
  void StartRun();

  // Window thread: delivers everything reported so far through the signals.
  void Flush();

 signals:
  void LogCleared();
  // One or more lines, separated by '\n'.
  void LinesAdded(const QString& lines);
  // A new phase of the run, before the positions and byte counts of it.
  void PhaseBegan(partiva::RunPhase phase, qint64 total);
  void ProgressChanged(int position);
  void ProgressBytesChanged(qint64 done, qint64 total);
  void CancelEnabledChanged(bool enabled);

  // Emitted on the run's thread; queued to the window's thread.
  void FlushRequested();

 private:
  // Caller holds mutex_.
  void RequestFlushLocked();

  // Batches reach the widgets at most this often while a run is busy.
  QTimer flush_timer_;

  QMutex mutex_;
  bool flush_requested_ = false;
  bool clear_ = false;
  QStringList lines_;
  std::optional<int> progress_;
  std::optional<std::pair<int64_t, int64_t>> progress_bytes_;
  std::optional<std::pair<partiva::RunPhase, int64_t>> phase_;
  std::optional<bool> cancel_enabled_;
};
