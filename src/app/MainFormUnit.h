// The main window: the frame, the tool bar that switches its four pages, the
// window's settings and the run control that the pages' buttons start.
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
#include "join/join_run.h"
#include "main_form_state.h"
#include "run/run_host.h"
#include "run/run_report.h"
#include "run_control.h"
#include "split/split_run.h"
#include "window_settings.h"

class JoinPage;
class LogPage;
class PathBrowser;
class PathDialogs;
class QLineEdit;
class ReadMePage;
class SplitPage;

namespace Ui {
class MainForm;
}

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
  bool event(QEvent* event) override;

 private:
  void BuildWindow();
  void BuildPages();
  void BuildToolBar();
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

  // Runs.
  void SplitButtonClick();
  void JoinButtonClick();
  void VerifyButtonClick();
  void RepairButtonClick();
  void CancelButtonClick();
  void ShowLogPage();
  bool TakeBufferSetting(QLineEdit* edit, RunKind kind);
  bool ChooseKeptSplitWork(partiva::SplitSettings& settings);
  bool ChooseKeptJoinWork(partiva::JoinSettings& settings);
  void StartSplit(partiva::SplitSettings settings, const QString& target, int64_t size);
  void StartJoin(partiva::JoinSettings settings, const QString& target, int64_t size);
  void ResumeLastRun();
  void StartRun(RunKind kind, const QString& output_folder, int64_t total_bytes, RunControl::Run run);
  void RunEnded();

  // The pages ask for no more than the screen leaves them; the window's
  // minimum follows.
  void FitPagesToScreen();
  void RestoreSize();
  void KeepOnScreen();

  // MainForm.ui keeps the design's numbered names: Panel5 is the tool bar row
  // of page buttons along the top, and Notebook1 the stack of the four
  // pages (Split, Join, Log, Read Me) below it.
  std::unique_ptr<Ui::MainForm> ui_;
  // Starts the last split or join again with resume, for the bar's button.
  std::function<void()> resume_last_;
  std::unique_ptr<WindowSettings> settings_;
  std::unique_ptr<PathBrowser> browser_;
  SplitPage* split_page_ = nullptr;
  JoinPage* join_page_ = nullptr;
  LogPage* log_page_ = nullptr;
  ReadMePage* readme_page_ = nullptr;
  SplitRun split_run_ = partiva::SplitFile;
  QString verified_file_;  // what the last verify was given: a repair takes it
  TMainFormState state_;
  QStringList readme_folders_;     // the first that holds readme.txt is shown
  bool placed_on_screen_ = false;  // the first show has been kept on the screen
  int frame_checks_left_ = 20;     // how long to wait for a window manager's frame
  RunControl* run_ = nullptr;
};
