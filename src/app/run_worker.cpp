#include "run_worker.h"

#include <QDeadlineTimer>
#include <QThread>

RunWorker::RunWorker(QObject* parent) : QObject(parent) {}

RunWorker::~RunWorker() {
  // The owner waits for the run before it goes; this is the last guard
  // against destroying a thread that still runs.
  if (thread_) {
    thread_->wait();
    delete thread_;
  }
}

bool RunWorker::Start(std::function<void()> run) {
  if (thread_) return false;
  thread_ = QThread::create(std::move(run));
  connect(thread_, &QThread::finished, this, &RunWorker::OnThreadFinished, Qt::QueuedConnection);
  thread_->start();
  return true;
}

bool RunWorker::Wait(int timeout_ms) { return !thread_ || thread_->wait(QDeadlineTimer(timeout_ms)); }

void RunWorker::FinishNow() {
  if (thread_ && thread_->isFinished()) OnThreadFinished();
}

void RunWorker::OnThreadFinished() {
  // A queued notice may arrive after FinishNow has already wound up this run.
  if (!thread_ || !thread_->isFinished()) return;
  thread_->deleteLater();
  thread_ = nullptr;
  emit Finished();
}
