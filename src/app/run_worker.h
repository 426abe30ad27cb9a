// Runs one run (split, join, verify, repair) at a time on its own thread, so
// the window keeps answering while the run copies and checksums.
#pragma once

#include <QObject>
#include <functional>

class QThread;

class RunWorker : public QObject {
  Q_OBJECT

 public:
  explicit RunWorker(QObject* parent = nullptr);
  ~RunWorker() override;

  // Starts run on a new thread. Only one run at a time: false while one is
  // still in progress.
  bool Start(std::function<void()> run);

  // From Start until the Finished signal has been delivered.
  bool InProgress() const { return thread_ != nullptr; }

  // Blocks until the run's thread has ended or timeout_ms has passed; true
  // when it has ended (or none was running). The run never waits for the
  // window's thread, so waiting on that thread cannot deadlock.
  bool Wait(int timeout_ms);

  // Delivers Finished now for a run whose thread has already ended, so the
  // window can wind up before it closes.
  void FinishNow();

 signals:
  // On the window's thread, once per run, after the run's thread has ended.
  void Finished();

 private:
  void OnThreadFinished();

  QThread* thread_ = nullptr;
};
