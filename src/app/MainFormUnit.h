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
#include "run_control.h"
#include "set/piece_set.h"
#include "split/split_run.h"
#include "run/run_host.h"
#include "run/run_report.h"
#include "window_settings.h"

class MessageBar;
class QKeyEvent;
class QLabel;
class QLineEdit;
class PathDialogs;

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

  // A file given at start or dropped on the Log page: a piece, recovery
  // piece, manifest or SFV goes to the Join page, any other file to the
  // Split page, which is then shown. A path that names no file is said in
  // the message bar on the Log page.
  void OpenFile(const QString& path);

  const TMainFormState& State() const { return state_; }

  // Whether a split or join is running on the worker thread.
  bool RunInProgress() const;
  // How the last run ended.
  const partiva::RunOutcome& LastOutcome() const { return run_->LastOutcome(); }

  // The Browse buttons ask these dialogs; tests put a scripted fake here.
  void SetPathDialogs(std::unique_ptr<PathDialogs> dialogs);
  // The folder whose readme.txt (or readme.<language>.txt) the Read Me page
  // shows (the program's own folder or the installed data folder unless a
  // test points elsewhere).
  void SetReadMeFolder(const QString& folder) { readme_folders_ = {folder}; }
  // The task bar progress and the notifications; tests record them.
  void SetDesktopNotices(std::unique_ptr<DesktopNotices> notices);
  // The clock that times the progress line's speed; tests step their own.
  using Clock = RunControl::Clock;
  void SetClock(std::function<Clock::time_point()> clock) { run_->SetClock(std::move(clock)); }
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
  void ShowPage(int index);
  void ShowOpenProblem(const QString& text);
  void ShowAbout();

  // Split page.
  void SplitSourceEditChange();
  void BrowseSourceButtonClick();
  void SplitComboChange();
  void SplitEditChange();
  void SplitTargetEditChange();
  void BrowseTargetButtonClick();
  void RecoveryPiecesSpinChange();
  void Par2ShareSpinChange();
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
  bool TakeBufferSetting(QLineEdit* edit, RunKind kind);
  void StartRun(RunKind kind, const QString& output_folder, int64_t total_bytes, RunControl::Run run);
  int64_t JoinSetBytes() const;
  void RunEnded();
  void EnableRunButtons();

  // Enter on a page presses its default button; a file dropped on a page is
  // chosen as its source, one dropped on the Log page is opened as at start.
  bool HandlePageKey(QWidget* page, QKeyEvent* event);
  bool HandlePageDrop(QWidget* page, QEvent* event);
  void WatchPage(QWidget* page);
  QWidget* PageOf(QObject* object) const;

  void AnchorControls();
  void KeepOuterMinimum();
  void RestoreSize();
  void KeepOnScreen();

  std::unique_ptr<Ui::MainForm> ui_;
  std::unique_ptr<WindowSettings> settings_;
  MessageBar* message_bar_ = nullptr;
  QLabel* progress_text_ = nullptr;
  SplitRun split_run_ = partiva::SplitFile;
  QString verified_file_;  // what the last verify was given: a repair takes it
  TMainFormState state_;
  QStringList readme_folders_;  // the first that holds readme.txt is shown
  bool placed_on_screen_ = false;  // the first show has been kept on the screen
  std::unique_ptr<PathDialogs> dialogs_;
  // The set behind JoinFileList, for the join's checks against its lists.
  std::optional<partiva::PieceSet> join_set_;
  RunControl* run_ = nullptr;

  // The handlers that closing the window detaches.
  QMetaObject::Connection split_combo_change_;
  QMetaObject::Connection split_edit_change_;
  QMetaObject::Connection join_source_edit_change_;
};
