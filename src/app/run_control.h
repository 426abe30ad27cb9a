// The window's run control: starts a split, join, verify or repair on the
// worker thread, shows what it reports on the Log page (the log, the bar and
// the progress line under it) and says how it ended: the message bar, the
// task bar and, for a user who looks elsewhere, a notification. What it says
// for each kind of run comes from one table (run_kind_texts.h).
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "desktop_notices.h"
#include "run/progress_text.h"
#include "run/run_host.h"
#include "run/run_report.h"
#include "run_kind_texts.h"

struct FolderOpenFailure;
class LogFollower;
class MessageBar;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QWidget;
class RunWorker;
class WindowRunHost;

class RunControl : public QObject {
  Q_OBJECT

 public:
  // The Log page's controls that a run speaks through; window: the one the
  // desktop is told about.
  struct Controls {
    QWidget* window;
    QPlainTextEdit* log;
    QProgressBar* progress;
    QLabel* progress_text;
    MessageBar* message_bar;
    QPushButton* cancel_button;
  };
  // cancelled: the flag the runs poll, which the window keeps with its settings.
  RunControl(const Controls& controls, partiva::CancelFlag& cancelled, QObject* parent);
  ~RunControl() override;

  using Run = std::function<partiva::RunOutcome(partiva::RunHost&, partiva::CancelFlag&)>;
  // output_folder: where the run writes (or what it reads), for the bar.
  // total_bytes: what the run is expected to move, for the progress line
  // while the run reports only the bar's position.
  void Start(RunKind kind, const QString& output_folder, int64_t total_bytes, Run run);
  // A run that the page's settings refused before it started: its error line
  // in the log and the bar.
  void Refuse(RunKind kind, const std::string& error);

  bool InProgress() const;
  // Cancel, Escape: the run polls the flag and logs the cancel itself.
  void Cancel();
  // The window is closing: the run is cancelled and has ended when this
  // returns; the desktop is told nothing.
  void StopForClosing();
  // What to ask before the window closes during the run.
  QString StillRunningQuestion() const;

  const partiva::RunOutcome& LastOutcome() const { return last_outcome_; }
  RunKind LastKind() const { return kind_; }

  // Something that is no run's to say goes in the same bar: a file given at
  // start that cannot be opened, a folder the desktop could not show.
  void ShowProblem(const QString& title, const QString& text);

  void SetDesktopNotices(std::unique_ptr<DesktopNotices> notices) { notices_ = std::move(notices); }
  using Clock = partiva::ProgressMeter::Clock;
  void SetClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }

 signals:
  // The run has ended and everything it reported is shown.
  void Ended();
  // The bar's Repair button after a verify found the set repairable.
  void RepairRequested();
  // The bar's Resume button after a split or join kept its work for a resume.
  void ResumeRequested();

 private:
  void ClearFeedback();
  void End();
  void ShowOutcome();
  void ShowSuccess();
  void ShowStop();
  QString VerdictLine() const;
  void SetProgressFailed(bool failed);
  void ShowPhase(partiva::RunPhase phase, int64_t total);
  void ShowProgressPosition(int position);
  void ShowProgressBytes(int64_t done, int64_t total);
  void ShowBarAt(int position);
  QStringList WhatIsWrongAndWhatNext() const;
  void ShowWhereItStopped();
  void OpenOutputFolder(const QString& output_folder);
  QString FolderProblemText(const QString& folder, const FolderOpenFailure& failure) const;
  void TellDesktop(const QString& title, const QString& text, bool failure, std::optional<NoticeAction> action);

  Controls controls_;
  partiva::CancelFlag& cancelled_;
  WindowRunHost* host_;
  RunWorker* worker_;
  LogFollower* follower_;
  std::unique_ptr<DesktopNotices> notices_;
  std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
  partiva::ProgressMeter meter_;
  int64_t run_bytes_ = 0;  // what the run set out to read, for the line after a success
  RunKind kind_ = RunKind::Split;
  QString output_folder_;
  bool closing_ = false;
  // Written by the run's thread, read once the run has ended.
  partiva::RunOutcome run_outcome_;
  partiva::RunOutcome last_outcome_;
};
