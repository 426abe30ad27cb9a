#include "run_control.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStringList>
#include <algorithm>

#include "core_text.h"
#include "decimal_separator.h"
#include "folder_opener.h"
#include "join/rebuilt_pieces_text.h"
#include "log_follower.h"
#include "message_bar.h"
#include "run/next_step.h"
#include "run/progress_text.h"
#include "run_worker.h"
#include "set/bad_pieces_text.h"
#include "support/shown_text.h"
#include "window_run_host.h"

namespace {

// The failure red of the progress bar, readable in light and dark themes.
const QColor kFailedBar(0xc0, 0x39, 0x2b);

}  // namespace

RunControl::RunControl(const Controls& controls, partiva::CancelFlag& cancelled, QObject* parent)
    : QObject(parent),
      controls_(controls),
      cancelled_(cancelled),
      host_(new WindowRunHost(this)),
      worker_(new RunWorker(this)),
      follower_(new LogFollower(controls.log)),
      notices_(std::make_unique<DBusDesktopNotices>()) {
  controls_.progress->setProperty("failed", false);
  connect(host_, &WindowRunHost::LogCleared, controls_.log, &QPlainTextEdit::clear);
  connect(host_, &WindowRunHost::LinesAdded, controls_.log, &QPlainTextEdit::appendPlainText);
  connect(host_, &WindowRunHost::PhaseBegan, this, &RunControl::ShowPhase);
  connect(host_, &WindowRunHost::ProgressChanged, this, &RunControl::ShowProgressPosition);
  connect(host_, &WindowRunHost::ProgressBytesChanged, this, &RunControl::ShowProgressBytes);
  connect(host_, &WindowRunHost::CancelEnabledChanged, controls_.cancel_button, &QWidget::setEnabled);
  connect(worker_, &RunWorker::Finished, this, &RunControl::End);
  connect(controls_.message_bar, &MessageBar::HeightTaken, follower_, &LogFollower::ShowEnd);
}

// The run's thread uses the host and the flag until it ends.
RunControl::~RunControl() {
  if (InProgress()) StopForClosing();
}

bool RunControl::InProgress() const { return worker_->InProgress(); }

void RunControl::Cancel() { cancelled_ = true; }

QString RunControl::StillRunningQuestion() const { return Shown(TextsOf(kind_).still_running); }

// Nothing of the last run stays: not its bar, not its red, not its line.
void RunControl::ClearFeedback() {
  controls_.message_bar->Dismiss();
  SetProgressFailed(false);
  controls_.progress->setValue(0);
  controls_.progress_text->clear();
  meter_.StartRun(0);
}

void RunControl::Start(RunKind kind, const QString& output_folder, int64_t total_bytes, Run run) {
  // A press before this run is forgotten; the run itself only reads the flag.
  cancelled_ = false;
  kind_ = kind;
  output_folder_ = output_folder;
  ClearFeedback();
  run_bytes_ = total_bytes;
  meter_.StartRun(total_bytes);
  host_->StartRun();
  follower_->ShowEnd();
  worker_->Start([this, run = std::move(run)] { run_outcome_ = run(*host_, cancelled_); });
}

void RunControl::Refuse(RunKind kind, const std::string& error) {
  kind_ = kind;
  ClearFeedback();
  host_->ClearLog();
  partiva::LogErrorLine(*host_, error);
  host_->Flush();
  controls_.message_bar->ShowMessage(MessageBar::Kind::Failure, Shown(TextsOf(kind).not_started),
                                     QString::fromStdString("ERROR: " + error));
  SetProgressFailed(true);
}

// Every phase of the run polls Cancel, so the run ends soon, after its
// closing sequence; only a naming step already begun is finished first. The
// flag is set again while waiting in case the run had only just
// started and cleared it.
void RunControl::StopForClosing() {
  closing_ = true;
  do {
    cancelled_ = true;
  } while (!worker_->Wait(50));
  worker_->FinishNow();
}

void RunControl::End() {
  host_->Flush();
  last_outcome_ = run_outcome_;
  notices_->SetTaskbarProgress(std::nullopt);
  ShowOutcome();
  follower_->ShowEnd();
  emit Ended();
}

void RunControl::ShowOutcome() {
  if (last_outcome_.stop == partiva::StopReason::kNone && last_outcome_.Succeeded()) {
    ShowSuccess();
  } else {
    ShowStop();
  }
}

void RunControl::ShowSuccess() {
  // The last phase, the naming, counts nothing: a line still naming it after
  // the run would read as a run that had not finished.
  if (run_bytes_ > 0) {
    controls_.progress_text->setText(CoreText(partiva::ByteAmountText(run_bytes_, DecimalSeparator()) + " of " +
                                              partiva::ByteAmountText(run_bytes_, DecimalSeparator())));
  }
  QString title = Shown(TextsOf(kind_).succeeded);
  // A join that needed the recovery pieces or the PAR2 files says so at once: the set it came
  // from is still damaged and may be worth a repair.
  const std::string rebuilt = partiva::RebuiltPiecesText(last_outcome_.rebuilt, last_outcome_.rebuilt_from_par2);
  if (!rebuilt.empty()) title += ": " + CoreText(rebuilt);
  QString text = Shown(TextsOf(kind_).output_in).arg(QDir::toNativeSeparators(output_folder_));
  // A warning is the run's own line, whole, where no one can miss it.
  const bool warned = !last_outcome_.warnings.empty();
  for (const std::string& warning : last_outcome_.warnings) {
    text += '\n' + QString::fromStdString(partiva::EscapeControlCharacters(warning));
  }
  controls_.message_bar->ShowMessage(warned ? MessageBar::Kind::Warning : MessageBar::Kind::Success, title, text,
                                     tr("Open folder"), [this] { OpenOutputFolder(output_folder_); });
  // The folder of this run, whenever the notification's button is pressed.
  TellDesktop(title, text, false,
              NoticeAction{tr("Open folder"), [this, folder = output_folder_] { OpenOutputFolder(folder); }});
}

// A failure must not hide in one log line among thousands: the bar above the
// log says it whole, and the progress bar turns red where it stopped. A
// cancel is the user's own doing: said plainly, without red.
void RunControl::ShowStop() {
  const partiva::RunOutcome& outcome = last_outcome_;
  const bool cancelled = outcome.stop == partiva::StopReason::kCancelled;
  QStringList lines;
  if (cancelled) {
    ShowWhereItStopped();
    if (!controls_.progress_text->text().isEmpty()) lines << controls_.progress_text->text();
  } else {
    // The verdict and the error line in the log's own words, whole.
    if (!VerdictLine().isEmpty()) lines << CoreText(VerdictLine());
    if (outcome.error) lines << QString::fromStdString("ERROR: " + partiva::EscapeControlCharacters(*outcome.error));
    if (meter_.Total() > 0) {
      controls_.progress_text->setText(CoreText(partiva::ByteAmountText(meter_.Done(), DecimalSeparator()) + " of " +
                                                partiva::ByteAmountText(meter_.Total(), DecimalSeparator())));
    }
  }
  if (!cancelled) lines << WhatIsWrongAndWhatNext();
  const bool repairable = kind_ == RunKind::Verify && outcome.repairable;
  const bool resumable = !outcome.kept_for_resume.empty();
  // What was kept and how to go on, before the button that goes on.
  if (resumable) lines << QString::fromStdString(partiva::EscapeControlCharacters(outcome.kept_for_resume));
  QString title = Shown(cancelled ? TextsOf(kind_).cancelled : TextsOf(kind_).failed);
  QString text = lines.join('\n');
  if (resumable) {
    controls_.message_bar->ShowMessage(cancelled ? MessageBar::Kind::Notice : MessageBar::Kind::Failure, title, text,
                                       tr("Resume"), [this] { emit ResumeRequested(); });
  } else if (repairable) {
    controls_.message_bar->ShowMessage(MessageBar::Kind::Failure, title, text, tr("Repair"),
                                       [this] { emit RepairRequested(); });
  } else {
    controls_.message_bar->ShowMessage(cancelled ? MessageBar::Kind::Notice : MessageBar::Kind::Failure, title, text);
  }
  SetProgressFailed(!cancelled);
  TellDesktop(title, text, !cancelled, std::nullopt);
}

// The pieces the run found wrong, by name, and what the user can do about
// it, in the bar's own words.
QStringList RunControl::WhatIsWrongAndWhatNext() const {
  QStringList lines;
  for (const std::string& line : partiva::BadPiecesLines(last_outcome_.damaged, last_outcome_.missing)) {
    lines << CoreText(line);
  }
  const std::string next = partiva::NextStepText(last_outcome_.next_step, DecimalSeparator());
  if (!next.empty()) lines << CoreText(next);
  return lines;
}

// Where the run was when the user stopped it, instead of a speed and a time
// left that no longer hold: the phase and its count, from the outcome.
void RunControl::ShowWhereItStopped() {
  controls_.progress_text->setText(CoreText(partiva::WhereItStoppedText(last_outcome_, DecimalSeparator())));
}

// The run's verdict line as the outcome carries it; empty when it wrote none.
QString RunControl::VerdictLine() const { return QString::fromStdString(last_outcome_.verdict); }

void RunControl::OpenOutputFolder(const QString& output_folder) {
  const QString folder = QDir::toNativeSeparators(output_folder);
  OpenFolder(output_folder, this, [this, folder](const FolderOpenFailure& failure) {
    ShowProblem(tr("The folder could not be opened"), FolderProblemText(folder, failure));
  });
}

// The opener's own words last: they name what the desktop lacks.
QString RunControl::FolderProblemText(const QString& folder, const FolderOpenFailure& failure) const {
  if (failure.no_program)
    return tr("No program to show %1 was found (xdg-open, from the package xdg-utils).").arg(folder);
  QString text = tr("The desktop has no file manager to show %1 (xdg-open ended with status %2).")
                     .arg(folder)
                     .arg(failure.exit_code);
  if (!failure.said.isEmpty()) text += '\n' + failure.said;
  return text;
}

void RunControl::ShowProblem(const QString& title, const QString& text) {
  controls_.message_bar->ShowMessage(MessageBar::Kind::Failure, title, text);
}

// The bar keeps its position, in red: it shows how far the run came.
void RunControl::SetProgressFailed(bool failed) {
  QProgressBar* bar = controls_.progress;
  bar->setProperty("failed", failed);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Highlight, failed ? kFailedBar : controls_.window->palette().color(QPalette::Highlight));
  bar->setPalette(palette);
  bar->setAccessibleDescription(failed ? tr("The run failed") : QString());
}

// A new phase: its name on the line at once; the bar's restart comes as a
// position of 0.
void RunControl::ShowPhase(partiva::RunPhase phase, int64_t total) {
  meter_.StartPhase(std::string(partiva::PhaseName(phase)), total, clock_(), partiva::UnitOf(phase));
  controls_.progress_text->setText(CoreText(meter_.Text(DecimalSeparator())));
}

void RunControl::ShowProgressPosition(int position) {
  if (meter_.UpdatePosition(position, clock_())) {
    controls_.progress_text->setText(CoreText(meter_.Text(DecimalSeparator())));
  }
  ShowBarAt(meter_.BarPosition(position));
}

void RunControl::ShowProgressBytes(int64_t done, int64_t total) {
  meter_.Update(done, total, clock_());
  controls_.progress_text->setText(CoreText(meter_.Text(DecimalSeparator())));
  ShowBarAt(meter_.BarPosition(controls_.progress->value()));
}

void RunControl::ShowBarAt(int position) {
  controls_.progress->setValue(position);
  // The run's last positions arrive after its thread has ended.
  if (InProgress()) notices_->SetTaskbarProgress(position / 100.0);
}

// The user who went to another window hears of the end there; closing the
// window stopped the run on purpose and needs no message.
void RunControl::TellDesktop(const QString& title, const QString& text, bool failure,
                             std::optional<NoticeAction> action) {
  if (closing_ || controls_.window->isActiveWindow()) return;
  notices_->Notify(title, text, failure, std::move(action));
  QApplication::alert(controls_.window);
}
