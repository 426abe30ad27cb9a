// The main window: the tool bar, the Split, Join, Log and Read Me pages, the
// window's settings and the handlers of every control.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "desktop_notices.h"
#include "run/progress_text.h"
#include "run/run_host.h"
#include "run/run_report.h"
#include "set/piece_set.h"
#include "split/split_run.h"
#include "window_settings.h"

class MessageBar;
class QKeyEvent;
class QLabel;
class QLineEdit;
class PathDialogs;
class RunWorker;
class WindowRunHost;

namespace Ui {
class MainForm;
}

// The window's settings: what the pages hold and what the next run reads.
struct TMainFormState {
  QString SplitSource;           // the text of SplitSourceEdit
  int64_t SourceSize = 0;        // size of SplitSource, 0 when it names no file
  int64_t SplitSize = 0;         // the piece size in bytes
  QString SplitTarget;           // the text of SplitTargetEdit
  int32_t MaxBufferSize = 0;     // the largest transfer buffer in bytes
  QString JoinSource;            // the text of JoinSourceEdit
  QString JoinTarget;            // the output folder of a join, ending in "/" once set
  std::vector<std::string> JoinFileList;  // the pieces of JoinSource in join order
  partiva::CancelFlag Cancelled{false};   // stop request of the run in progress
};

class TMainForm : public QWidget {
  Q_OBJECT

 public:
  // settings: where the window keeps the user's folders and its size; the
  // user's own settings file when none is given.
  explicit TMainForm(QWidget* parent = nullptr, std::unique_ptr<WindowSettings> settings = nullptr);
  ~TMainForm() override;

  // A file given at start: a piece, manifest or SFV goes to the Join page,
  // any other file to the Split page, which is then shown.
  void OpenFile(const QString& path);

  const TMainFormState& State() const { return state_; }

  // Whether a split or join is running on the worker thread.
  bool RunInProgress() const;
  // How the last run ended.
  const partiva::RunOutcome& LastOutcome() const { return last_outcome_; }

  // The Browse buttons ask these dialogs; tests put a scripted fake here.
  void SetPathDialogs(std::unique_ptr<PathDialogs> dialogs);
  // The folder whose readme.txt the Read Me page shows (the program's own
  // folder or the installed data folder unless a test points elsewhere).
  void SetReadMeFolder(const QString& folder) { readme_folders_ = {folder}; }
  // The task bar progress and the notifications; tests record them.
  void SetDesktopNotices(std::unique_ptr<DesktopNotices> notices);
  // The clock that times the progress line's speed; tests step their own.
  using Clock = partiva::ProgressMeter::Clock;
  void SetClock(std::function<Clock::time_point()> clock) { clock_ = std::move(clock); }
  // The engine that Split starts on the worker thread; tests wrap it to see
  // the settings the page hands over.
  using SplitRun =
      std::function<partiva::RunOutcome(const partiva::SplitSettings&, partiva::RunHost&, partiva::CancelFlag&)>;
  void SetSplitRun(SplitRun run) { split_run_ = std::move(run); }

 signals:
  // A run has ended and the window has taken in everything it reported.
  void RunFinished();

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;

 private:
  void BuildWindow();
  void BuildLogPage();
  void AddShortcuts();
  void ConnectHandlers();
  void Retranslate();
  void NameControlsForScreenReaders();

  void FormCreate();
  void FormClose();
  void ToolButtonClick();
  void ShowReadMe();
  QString ReadMePath() const;
  void ShowAbout();

  // Split page.
  void SplitSourceEditChange();
  void BrowseSourceButtonClick();
  void SplitComboChange();
  void SplitEditChange();
  void SplitTargetEditChange();
  void BrowseTargetButtonClick();
  void RecoveryPiecesSpinChange();
  void UpdateSplitInfo();
  void ChooseSplitSource(const QString& path);
  std::optional<QString> BrowseForFile(const QLineEdit* edit);
  std::optional<QString> BrowseForFolder(const QLineEdit* edit);

  // Join page.
  void JoinSourceEditChange();
  void BrowseJoinSourceButtonClick();
  void JoinTargetEditChange();
  void BrowseJoinTargetButtonClick();
  void UpdateJoinInfo();
  void ChooseJoinSource(const QString& path);

  // Runs.
  void SplitButtonClick();
  void JoinButtonClick();
  void VerifyButtonClick();
  void RepairButtonClick();
  void CancelButtonClick();
  void ShowLogPage();
  enum class RunKind { Split, Join, Verify, Repair };
  bool TakeBufferSetting(QLineEdit* edit, RunKind kind);
  // total_bytes: what the run is expected to move, for the progress line
  // while the run reports only the bar's position.
  void StartRun(RunKind kind, const QString& output_folder, int64_t total_bytes,
                std::function<partiva::RunOutcome()> run);
  int64_t JoinSetBytes() const;
  void EndRun();
  void WaitForRunToClose();
  bool ConfirmClosingDuringRun();

  // How a run ended, beyond the log.
  void ShowOutcome();
  void ShowFailure(const QString& title, const QString& text);
  void SetProgressFailed(bool failed);
  void ShowProgressBytes(int64_t done, int64_t total);
  void ShowProgressPosition(int position);
  void TellDesktopRunEnded(const QString& title, const QString& text, bool failure);

  // Enter on a page presses its default button; a file dropped on a page is
  // chosen as its source.
  bool HandlePageKey(QWidget* page, QKeyEvent* event);
  bool HandlePageDrop(QWidget* page, QEvent* event);
  void WatchPage(QWidget* page);
  QWidget* PageOf(QObject* object) const;

  void AnchorControls();
  void KeepOuterMinimum();

  std::unique_ptr<Ui::MainForm> ui_;
  std::unique_ptr<WindowSettings> settings_;
  std::unique_ptr<DesktopNotices> notices_;
  MessageBar* message_bar_ = nullptr;
  QLabel* progress_text_ = nullptr;
  std::function<Clock::time_point()> clock_ = [] { return Clock::now(); };
  SplitRun split_run_ = partiva::SplitFile;
  partiva::ProgressMeter progress_meter_;
  bool progress_bytes_seen_ = false;  // in the run in progress
  RunKind run_kind_ = RunKind::Split;
  QString run_output_folder_;  // where the run in progress writes
  int64_t run_total_bytes_ = 0;
  QString verified_file_;  // what the last verify was given: a repair takes it
  TMainFormState state_;
  partiva::RunOutcome last_outcome_;
  QStringList readme_folders_;  // the first that holds readme.txt is shown
  std::unique_ptr<PathDialogs> dialogs_;
  // The set behind JoinFileList, for the join's checks against its lists.
  std::optional<partiva::PieceSet> join_set_;
  WindowRunHost* host_ = nullptr;
  RunWorker* worker_ = nullptr;
  // Written by the run's thread, read once the run has ended.
  partiva::RunOutcome run_outcome_;

  // The handlers that closing the window detaches.
  QMetaObject::Connection split_combo_change_;
  QMetaObject::Connection split_edit_change_;
  QMetaObject::Connection join_source_edit_change_;
};
