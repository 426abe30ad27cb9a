#include "MainFormUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTimer>
#include <algorithm>

#include "AboutFormUnit.h"
#include "app_translation.h"
#include "desktop_notices.h"
#include "focus_ring.h"
#include "join/join_output_path.h"
#include "join/join_resume.h"
#include "join/join_run.h"
#include "join_page_widget.h"
#include "log_page_widget.h"
#include "message_bar.h"
#include "opened_file.h"
#include "page_scroll_area.h"
#include "page_tab_accessible.h"
#include "path_browser.h"
#include "path_dialogs.h"
#include "program_icon.h"
#include "readme_location.h"
#include "readme_page_widget.h"
#include "repair/repair_set.h"
#include "run/buffer_setting.h"
#include "run_control.h"
#include "split/split_resume.h"
#include "split/split_run.h"
#include "split_page_widget.h"
#include "support/path_parts.h"
#include "tool_icons.h"
#include "ui_MainForm.h"
#include "verify/verify_set.h"
#include "window_settings.h"

namespace {

constexpr int kSplitPageIndex = 0;
constexpr int kJoinPageIndex = 1;
constexpr int kLogPageIndex = 2;
constexpr int kReadMePageIndex = 3;

const char kReadMeName[] = "readme";

// The tool bar's pictures are drawn 24 pixels high beside a 13-pixel face.
constexpr int kDesignIconSize = 24;
constexpr int kDesignFontPixels = 13;

std::string Encode(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Decode(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The folder of a path, for the bar to name.
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

}  // namespace

TMainForm::TMainForm(QWidget* parent, std::unique_ptr<WindowSettings> settings)
    : QWidget(parent),
      ui_(std::make_unique<Ui::MainForm>()),
      settings_(settings ? std::move(settings) : std::make_unique<WindowSettings>()),
      browser_(std::make_unique<PathBrowser>(*settings_, std::make_unique<WindowPathDialogs>(this))),
      readme_folders_(ReadMeFolders(QCoreApplication::applicationDirPath())) {
  ui_->setupUi(this);
  BuildWindow();
  ConnectHandlers();
  FormCreate();
  RestoreSize();
}

TMainForm::~TMainForm() {
  // The run's thread uses the window's flag until it ends.
  if (RunInProgress()) run_->StopForClosing();
}

bool TMainForm::RunInProgress() const { return run_->InProgress(); }

void TMainForm::SetPathDialogs(std::unique_ptr<PathDialogs> dialogs) { browser_->SetDialogs(std::move(dialogs)); }

void TMainForm::SetDesktopNotices(std::unique_ptr<DesktopNotices> notices) {
  run_->SetDesktopNotices(std::move(notices));
}

void TMainForm::BuildWindow() {
  setWindowIcon(PartivaIcon());
  BuildToolBar();
  BuildPages();
  run_ = new RunControl({this, log_page_->Log(), log_page_->Progress(), log_page_->ProgressText(), log_page_->Bar(),
                         log_page_->CancelButton()},
                        state_.Cancelled, this);
  NameControlsForScreenReaders();
  AddShortcuts();
  new FocusRing(this);
}

void TMainForm::BuildToolBar() {
  ui_->SplitPageButton->setIcon(SplitIcon());
  ui_->JoinPageButton->setIcon(JoinIcon());
  ui_->LogPageButton->setIcon(LogIcon());
  ui_->ReadMeButton->setIcon(ReadMeIcon());
  ui_->AboutButton->setIcon(AboutIcon());
  // The pictures grow with the desktop's face, as the captions under them do.
  const int icon = std::max(kDesignIconSize, kDesignIconSize * QFontInfo(font()).pixelSize() / kDesignFontPixels);
  for (QToolButton* button :
       {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton, ui_->ReadMeButton, ui_->AboutButton}) {
    button->setIconSize(QSize(icon, icon));
  }
  // The page buttons are reached with Tab too, not only with the mouse.
  for (QToolButton* button :
       {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton, ui_->ReadMeButton, ui_->AboutButton}) {
    button->setFocusPolicy(Qt::TabFocus);
  }
  for (QToolButton* button : {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton, ui_->ReadMeButton}) {
    ExposeAsPageTab(button);
  }
}

// Each page is a widget of its own; their order is the tool buttons'.
void TMainForm::BuildPages() {
  split_page_ = new SplitPage(state_, *browser_);
  join_page_ = new JoinPage(state_, *browser_);
  log_page_ = new LogPage(*browser_);
  readme_page_ = new ReadMePage;
  for (QWidget* page : {static_cast<QWidget*>(split_page_), static_cast<QWidget*>(join_page_),
                        static_cast<QWidget*>(log_page_), static_cast<QWidget*>(readme_page_)}) {
    ui_->Notebook1->addWidget(page);
  }
  connect(log_page_, &LogPage::FileDropped, this, &TMainForm::OpenFile);
}

void TMainForm::AddShortcuts() {
  auto* read_me = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(read_me, &QShortcut::activated, ui_->ReadMeButton, &QAbstractButton::click);
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(cancel, &QShortcut::activated, this, [this] {
    if (log_page_->CancelButton()->isEnabled()) CancelButtonClick();
  });
  // Alt+1 to Alt+4 press the page buttons, in their order.
  const QToolButton* page_buttons[] = {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton,
                                       ui_->ReadMeButton};
  for (int index = 0; index < 4; ++index) {
    auto* shortcut = new QShortcut(QKeySequence(Qt::ALT | (Qt::Key_1 + index)), this);
    connect(shortcut, &QShortcut::activated, page_buttons[index], &QAbstractButton::click);
  }
}

// The page buttons keep their captions; their tooltips name their keys.
void TMainForm::NameControlsForScreenReaders() {
  const QToolButton* page_buttons[] = {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton,
                                       ui_->ReadMeButton};
  const QString tips[] = {tr("Split page (Alt+1)"), tr("Join page (Alt+2)"), tr("Log page (Alt+3)"),
                          tr("Read Me page (Alt+4, F1)")};
  for (int index = 0; index < 4; ++index) const_cast<QToolButton*>(page_buttons[index])->setToolTip(tips[index]);
  for (QToolButton* button :
       {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton, ui_->ReadMeButton, ui_->AboutButton}) {
    button->setAccessibleName(button->text());
  }
}

// Qt's translations reach the window as a language change: the frame's
// captions again here, each page its own.
void TMainForm::Retranslate() {
  ui_->retranslateUi(this);
  NameControlsForScreenReaders();
}

// The pages ask for their whole layout where the screen has room for it, and
// scroll where it has not: 2x on a 1024 x 600 screen leaves 512 x 300.
void TMainForm::FitPagesToScreen() {
  if (!screen()) return;
  // Before the window manager has framed the window its frame is unknown:
  // count a title bar and thin edges, which the frame will hold at least.
  const int edge = 4;
  QSize least_frame(2 * edge, 2 * edge + style()->pixelMetric(QStyle::PM_TitleBarHeight));
  QSize frame = (frameGeometry().size() - size()).expandedTo(least_frame);
  QSize chrome(0, ui_->Panel5->sizeHint().height());
  QSize room = screen()->availableGeometry().size() - frame - chrome;
  split_page_->ScrollArea()->SetLimit(room);
  join_page_->ScrollArea()->SetLimit(room);
}

// A saved size is taken only when it fits the screen's free area. One that
// does not (saved on a larger screen, or a damaged value) is dropped and
// overwritten: a window larger than the screen hides its buttons, and a huge
// one costs every start seconds and gigabytes.
void TMainForm::RestoreSize() {
  std::optional<QSize> saved = settings_->WindowSize();
  if (!saved) return;
  QSize available = screen() ? screen()->availableGeometry().size() : QSize();
  if (saved->width() <= available.width() && saved->height() <= available.height()) {
    resize(saved->expandedTo(minimumSizeHint()));
  } else {
    settings_->SetWindowSize(size());
  }
}

// Once the window manager has framed the window: the frame, title bar
// included, lies inside the screen's free area, so every button can be
// reached.
void TMainForm::KeepOnScreen() {
  if (!screen()) return;
  FitPagesToScreen();
  // A window manager frames the window a moment after it is shown; the
  // frame's title bar can then push the bottom off the screen. Look again
  // once it is there.
  if (frameGeometry() == geometry() && frame_checks_left_ > 0) {
    --frame_checks_left_;
    QTimer::singleShot(50, this, &TMainForm::KeepOnScreen);
  }
  QRect area = screen()->availableGeometry();
  QSize frame_margins = frameGeometry().size() - size();
  if (frameGeometry().width() > area.width() || frameGeometry().height() > area.height()) {
    resize((area.size() - frame_margins).boundedTo(size()).expandedTo(minimumSize()));
  }
  QRect frame = frameGeometry();
  QPoint corner(std::clamp(frame.left(), area.left(), std::max(area.left(), area.right() + 1 - frame.width())),
                std::clamp(frame.top(), area.top(), std::max(area.top(), area.bottom() + 1 - frame.height())));
  if (corner != frame.topLeft()) move(corner);
}

bool TMainForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
      FitPagesToScreen();
      if (!placed_on_screen_) {
        placed_on_screen_ = true;
        // After the window manager's first placement, which follows the show.
        QTimer::singleShot(0, this, &TMainForm::KeepOnScreen);
      }
      break;
    case QEvent::ScreenChangeInternal:
    case QEvent::Move:
      FitPagesToScreen();
      break;
    case QEvent::LanguageChange:
      Retranslate();
      break;
    default:
      break;
  }
  return QWidget::event(event);
}

void TMainForm::ConnectHandlers() {
  for (QAbstractButton* button :
       {static_cast<QAbstractButton*>(ui_->SplitPageButton), static_cast<QAbstractButton*>(ui_->JoinPageButton),
        static_cast<QAbstractButton*>(ui_->LogPageButton), static_cast<QAbstractButton*>(ui_->ReadMeButton),
        static_cast<QAbstractButton*>(ui_->AboutButton)}) {
    connect(button, &QAbstractButton::clicked, this, &TMainForm::ToolButtonClick);
  }
  connect(split_page_, &SplitPage::SplitRequested, this, &TMainForm::SplitButtonClick);
  connect(join_page_, &JoinPage::JoinRequested, this, &TMainForm::JoinButtonClick);
  connect(join_page_, &JoinPage::VerifyRequested, this, &TMainForm::VerifyButtonClick);
  connect(log_page_->RepairButton(), &QPushButton::clicked, this, &TMainForm::RepairButtonClick);
  connect(log_page_->CancelButton(), &QPushButton::clicked, this, &TMainForm::CancelButtonClick);
  connect(run_, &RunControl::Ended, this, &TMainForm::RunEnded);
  connect(run_, &RunControl::RepairRequested, this, &TMainForm::RepairButtonClick);
  connect(run_, &RunControl::ResumeRequested, this, &TMainForm::ResumeLastRun);
}

// Setting the edits' texts runs their change handlers, which leaves the
// settings at their empty values; the order matters.
void TMainForm::FormCreate() {
  ui_->Notebook1->setCurrentIndex(kSplitPageIndex);
  split_page_->FormCreate();
  state_.SplitSource.clear();
  state_.SplitTarget.clear();
  state_.JoinSource.clear();
  log_page_->Log()->clear();
  state_.MaxBufferSize = partiva::kDefaultMaxBufferSize;
  split_page_->BufferEdit()->setText(QString::number(state_.MaxBufferSize / partiva::kBytesPerMb));
  log_page_->CancelButton()->setEnabled(false);
  log_page_->RepairButton()->hide();
  join_page_->FormCreate();
  join_page_->BufferEdit()->setText(QString::number(state_.MaxBufferSize / partiva::kBytesPerMb));
  split_page_->UpdateSplitInfo();
  join_page_->UpdateJoinInfo();
  // A keyboard user starts where the work starts.
  findChild<QWidget*>("SplitSourceEdit")->setFocus();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (RunInProgress()) {
    if (!browser_->Dialogs().ConfirmStopRun(run_->StillRunningQuestion())) {
      event->ignore();
      return;
    }
    // A run still writes to this window: stop it and let it finish its
    // closing sequence before the window goes.
    if (RunInProgress()) run_->StopForClosing();
  }
  settings_->SetWindowSize(isMaximized() || isFullScreen() ? normalGeometry().size() : size());
  FormClose();
  event->accept();
}

void TMainForm::OpenFile(const QString& path) {
  QString absolute = QFileInfo(path).absoluteFilePath();
  OpenedFile placed = PlaceOpenedFile(Encode(absolute));
  QString shown = QDir::toNativeSeparators(absolute);
  switch (placed.problem) {
    case OpenedFileProblem::None:
      break;
    case OpenedFileProblem::Missing:
      return ShowOpenProblem(tr("%1 does not exist.").arg(shown));
    case OpenedFileProblem::FolderMissing:
      return ShowOpenProblem(
          tr("The folder %1 does not exist.").arg(QDir::toNativeSeparators(QFileInfo(absolute).absolutePath())));
    case OpenedFileProblem::IsFolder:
      return ShowOpenProblem(
          tr("%1 is a folder. Choose a file in it to split, or a piece of a set to join.").arg(shown));
    case OpenedFileProblem::NotRegular:
      return ShowOpenProblem(tr("%1 is not a regular file: only files can be split.").arg(shown));
  }
  if (placed.page == OpenedFilePage::Join) {
    join_page_->ChooseJoinSource(Decode(placed.path));
    ShowPage(kJoinPageIndex);
  } else {
    split_page_->ChooseSplitSource(Decode(placed.path));
    ShowPage(kSplitPageIndex);
  }
}

// The message bar stands on the Log page: that page is shown to say it.
void TMainForm::ShowOpenProblem(const QString& text) {
  run_->ShowProblem(tr("The file could not be opened"), text);
  ShowLogPage();
}

// The page and its button, from code: the tool button's click handler does
// not run.
void TMainForm::ShowPage(int index) {
  ui_->Notebook1->setCurrentIndex(index);
  QAbstractButton* buttons[] = {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton, ui_->ReadMeButton};
  buttons[index]->setChecked(true);
}

// From here on, changes of these three controls run nothing while the window
// is torn down.
void TMainForm::FormClose() {
  split_page_->DetachHandlers();
  join_page_->DetachHandlers();
}

void TMainForm::ToolButtonClick() {
  QObject* button = sender();
  if (button == ui_->SplitPageButton) {
    ui_->Notebook1->setCurrentIndex(kSplitPageIndex);
  } else if (button == ui_->JoinPageButton) {
    ui_->Notebook1->setCurrentIndex(kJoinPageIndex);
  } else if (button == ui_->LogPageButton) {
    ui_->Notebook1->setCurrentIndex(kLogPageIndex);
  } else if (button == ui_->ReadMeButton) {
    ShowReadMe();
  } else if (button == ui_->AboutButton) {
    ShowAbout();
  }
}

// The file is read afresh on every press. A missing file shows an empty page;
// one that cannot be read is reported and the page stays as it was.
void TMainForm::ShowReadMe() {
  readme_page_->Clear();
  QString path = ReadMePath();
  QString error;
  if (!path.isEmpty() && !readme_page_->Load(path, &error)) {
    // The group has already put Read Me down; the down button keeps naming
    // the page shown.
    QList<QAbstractButton*> page_buttons = {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton,
                                            ui_->ReadMeButton};
    page_buttons.at(ui_->Notebook1->currentIndex())->setChecked(true);
    QMessageBox::critical(this, "Partiva", tr("Cannot read '%1': %2").arg(QDir::toNativeSeparators(path), error));
    return;
  }
  ui_->Notebook1->setCurrentIndex(kReadMePageIndex);
}

// The text in the window's language (readme.de.txt) where there is one,
// else readme.txt; the first folder that holds either is the one read.
QString TMainForm::ReadMePath() const {
  QStringList names;
  if (QString language = TranslationLanguage(); !language.isEmpty()) {
    names << QString("%1.%2.txt").arg(kReadMeName, language);
  }
  names << QString("%1.txt").arg(kReadMeName);
  for (const QString& folder : readme_folders_) {
    for (const QString& name : names) {
      QString path = QDir(folder).filePath(name);
      if (QFileInfo::exists(path)) return path;
    }
  }
  return {};
}

void TMainForm::ShowAbout() {
  TAboutBox AboutBox(this);
  AboutBox.exec();
}

// ---- Runs ----

void TMainForm::SplitButtonClick() {
  if (RunInProgress()) return;
  ShowLogPage();
  if (!TakeBufferSetting(split_page_->BufferEdit(), RunKind::Split)) return;
  partiva::SplitSettings settings = split_page_->Settings();
  settings.max_buffer_size = state_.MaxBufferSize;
  if (!ChooseKeptSplitWork(settings)) return;
  StartSplit(settings, state_.SplitTarget, state_.SourceSize);
}

// Also again, with the work it kept, from the bar's Resume button.
void TMainForm::StartSplit(partiva::SplitSettings settings, const QString& target, int64_t size) {
  resume_last_ = [this, settings, target, size]() mutable {
    settings.kept_work = partiva::KeptWork::kResume;
    StartSplit(settings, target, size);
  };
  StartRun(RunKind::Split, target, size, [this, settings](partiva::RunHost& host, partiva::CancelFlag& cancelled) {
    return split_run_(settings, host, cancelled);
  });
}

// The run that just kept its work for a resume, with the settings it had,
// whatever the pages show by now.
void TMainForm::ResumeLastRun() {
  if (RunInProgress() || !resume_last_) return;
  ShowLogPage();
  std::function<void()> resume = resume_last_;
  resume();
}

// Where an interrupted split of the same source kept its proved pieces, the
// user resumes it or starts over; false when neither.
bool TMainForm::ChooseKeptSplitWork(partiva::SplitSettings& settings) {
  const std::optional<partiva::KeptWorkFolder> kept = partiva::FindKeptSplit(settings);
  if (!kept) return true;
  const QString done =
      QString::fromStdString(partiva::DoneOfTotalText(kept->journal.KeptBytes(), kept->journal.header.total));
  const QString name = QString::fromStdString(partiva::ExtractFileName(settings.source));
  const std::optional<bool> resume = browser_->Dialogs().AskResume(
      tr("An interrupted split of %1 in this folder kept what it had proved: resume it, or start over?").arg(name),
      done);
  if (!resume) return false;
  settings.kept_work = *resume ? partiva::KeptWork::kResume : partiva::KeptWork::kDiscard;
  return true;
}

void TMainForm::JoinButtonClick() {
  if (RunInProgress()) return;
  ShowLogPage();
  if (!TakeBufferSetting(join_page_->BufferEdit(), RunKind::Join)) return;
  partiva::JoinSettings settings = join_page_->Settings();
  settings.max_buffer_size = state_.MaxBufferSize;
  if (!ChooseKeptJoinWork(settings)) return;
  StartJoin(settings, state_.JoinTarget, join_page_->JoinSetBytes());
}

// Where an interrupted join into the same file kept what it had proved, the
// user resumes it or starts over; false when neither.
bool TMainForm::ChooseKeptJoinWork(partiva::JoinSettings& settings) {
  const std::string output = partiva::ExtractFileName(partiva::JoinOutputPath(
      partiva::IncludeTrailingSeparator(settings.target), settings.files.empty() ? "" : settings.files.front()));
  const std::optional<partiva::KeptWorkFolder> kept =
      output.empty() ? std::nullopt : partiva::FindKeptJoin(partiva::IncludeTrailingSeparator(settings.target), output);
  if (!kept || kept->journal.pieces.empty()) return true;  // the run removes one that proved nothing
  const QString done =
      QString::fromStdString(partiva::DoneOfTotalText(kept->journal.KeptBytes(), kept->journal.header.total));
  const std::optional<bool> resume = browser_->Dialogs().AskResume(
      tr("An interrupted join of %1 in this folder kept what it had proved: resume it, or start over?")
          .arg(QString::fromStdString(output)),
      done);
  if (!resume) return false;
  settings.kept_work = *resume ? partiva::KeptWork::kResume : partiva::KeptWork::kDiscard;
  return true;
}

void TMainForm::StartJoin(partiva::JoinSettings settings, const QString& target, int64_t size) {
  resume_last_ = [this, settings, target, size]() mutable {
    settings.kept_work = partiva::KeptWork::kResume;
    StartJoin(settings, target, size);
  };
  StartRun(RunKind::Join, target, size, [settings](partiva::RunHost& host, partiva::CancelFlag& cancelled) {
    return partiva::JoinFiles(settings, host, cancelled);
  });
}

void TMainForm::VerifyButtonClick() {
  if (RunInProgress()) return;
  ShowLogPage();
  if (!TakeBufferSetting(join_page_->BufferEdit(), RunKind::Verify)) return;
  partiva::VerifySettings settings{Encode(state_.JoinSource), state_.MaxBufferSize};
  verified_file_ = state_.JoinSource;
  StartRun(RunKind::Verify, FolderOf(state_.JoinSource), join_page_->JoinSetBytes(),
           [settings](partiva::RunHost& host, partiva::CancelFlag& cancelled) {
             return partiva::VerifySet(settings, host, cancelled);
           });
}

// Repairs the set that the last verify found repairable, whatever the Join
// page names by now.
void TMainForm::RepairButtonClick() {
  if (RunInProgress() || !LastOutcome().repairable) return;
  ShowLogPage();
  partiva::RepairSettings settings{Encode(verified_file_)};
  StartRun(RunKind::Repair, FolderOf(verified_file_), join_page_->JoinSetBytes(),
           [settings](partiva::RunHost& host, partiva::CancelFlag& cancelled) {
             return partiva::RepairSet(settings, host, cancelled);
           });
}

// Sets the flag that the run polls; the run itself logs the cancel.
void TMainForm::CancelButtonClick() { run_->Cancel(); }

void TMainForm::ShowLogPage() { ShowPage(kLogPageIndex); }

// A buffer entry that no run can use (0, or more MB than fit 32 bits) is
// refused with an error line instead of starting a run that could not copy.
bool TMainForm::TakeBufferSetting(QLineEdit* edit, RunKind kind) {
  std::string text = edit->text().toStdString();
  std::optional<int32_t> bytes = partiva::MaxBufferSizeFromText(text, state_.MaxBufferSize);
  if (!bytes) {
    run_->Refuse(kind, partiva::BufferSizeError(text));
    return false;
  }
  state_.MaxBufferSize = *bytes;
  return true;
}

void TMainForm::StartRun(RunKind kind, const QString& output_folder, int64_t total_bytes, RunControl::Run run) {
  run_->Start(kind, output_folder, total_bytes, std::move(run));
  split_page_->SetRunInProgress(true);
  join_page_->SetRunInProgress(true);
  log_page_->RepairButton()->hide();
}

void TMainForm::RunEnded() {
  // Only a verify tells whether the set can be repaired; any other run ends
  // what it said.
  log_page_->RepairButton()->setVisible(run_->LastKind() == RunKind::Verify && LastOutcome().repairable);
  split_page_->SetRunInProgress(false);
  join_page_->SetRunInProgress(false);
  emit RunFinished();
}
