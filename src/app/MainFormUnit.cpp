#include "MainFormUnit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QShortcut>
#include <QSignalBlocker>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstring>

#include "AboutFormUnit.h"
#include "control_anchors.h"
#include "desktop_notices.h"
#include "join/join_page.h"
#include "join/join_run.h"
#include "message_bar.h"
#include "opened_file.h"
#include "par2/par2_step.h"
#include "path_dialogs.h"
#include "program_icon.h"
#include "readme_location.h"
#include "recovery/recovery_layout.h"
#include "repair/repair_set.h"
#include "run/buffer_setting.h"
#include "run_control.h"
#include "split/split_page.h"
#include "split/split_presets.h"
#include "split/split_run.h"
#include "support/file_checksum.h"
#include "support/path_parts.h"
#include "support/shown_text.h"
#include "tool_icons.h"
#include "verify/verify_set.h"
#include "ui_MainForm.h"
#include "app_translation.h"
#include "core_text.h"
#include "decimal_separator.h"
#include "url_opener.h"
#include "window_settings.h"

namespace {

// The design's client area, and the outer size (frame included) that the
// window never shrinks below.
constexpr QSize kDesignClient(571, 326);
constexpr QSize kDesignPage(571, 276);
constexpr QSize kOuterMinimum(579, 355);

constexpr int kSplitPageIndex = 0;
constexpr int kJoinPageIndex = 1;
constexpr int kLogPageIndex = 2;
constexpr int kReadMePageIndex = 3;

const char kReadMeName[] = "readme";

std::string Encode(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Decode(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

QFont FontOfPixels(const QString& family, QFont::StyleHint hint) {
  QFont font(family);
  font.setStyleHint(hint);
  font.setPixelSize(11);
  return font;
}

// Labels size themselves to their text, so a longer text is never clipped.
void SetLabel(QLabel* label, const QString& text) {
  label->setText(text);
  label->adjustSize();
}

void SetLabel(QLabel* label, const std::string& text) { SetLabel(label, QString::fromStdString(text)); }

// The Join page's notices come from the core in English; the window shows
// them in the user's language.
const char* const kJoinCountNotices[] = {
    QT_TRANSLATE_NOOP("TMainForm", "Not a split file!"),
    QT_TRANSLATE_NOOP("TMainForm", "Only 1 file found!"),
};

QString JoinCountText(const std::string& label) {
  for (const char* notice : kJoinCountNotices) {
    if (label == notice) return TMainForm::tr(notice);
  }
  return QString::fromStdString(label);
}

// "a.0007 missing; 2 recovery pieces beside the set", each part in the
// user's language.
QString SetStateText(const std::string& line) {
  QStringList parts = QString::fromStdString(line).split("; ", Qt::SkipEmptyParts);
  for (QString& part : parts) part = CoreText(part);
  return parts.join("; ");
}

// The core chooses the words of the recovery count, the window their language.
const char* const kRecoveryCountPatterns[] = {
    QT_TRANSLATE_NOOP("TMainForm", "none"),
    QT_TRANSLATE_NOOP("TMainForm", "= %1 piece"),
    QT_TRANSLATE_NOOP("TMainForm", "= %1 pieces"),
};

QString RecoveryCountText(int64_t count) {
  const char* pattern = partiva::RecoveryCountPattern(count);
  for (const char* known : kRecoveryCountPatterns) {
    if (std::strcmp(pattern, known) != 0) continue;
    QString text = TMainForm::tr(known);
    return text.contains("%1") ? text.arg(count) : text;
  }
  return QString::fromUtf8(pattern);
}

// The PAR2 recovery data a split would write: "none" or "= 24.4 MB".
QString Par2AmountText(int64_t bytes) {
  if (bytes <= 0) return TMainForm::tr("none");
  return "= " + QString::fromStdString(partiva::SplitSizeLabel(bytes, DecimalSeparator()));
}

// The folder of a path, for the dialogs to open in next time.
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The text of a file read as lines: line ends normalised, no empty line
// added after the last one.
QString TextOfLines(const QByteArray& bytes) {
  QString text = QString::fromLocal8Bit(bytes);
  text.replace("\r\n", "\n");
  if (text.endsWith('\n')) text.chop(1);
  return text;
}

// The first local file among the dropped items, if any.
QString DroppedFile(const QMimeData* mime) {
  if (!mime || !mime->hasUrls()) return {};
  for (const QUrl& url : mime->urls()) {
    if (url.isLocalFile() && QFileInfo(url.toLocalFile()).isFile()) return url.toLocalFile();
  }
  return {};
}

bool IsEnterKey(const QKeyEvent* key) {
  Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
  return (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && modifiers == Qt::NoModifier;
}

}  // namespace

TMainForm::TMainForm(QWidget* parent, std::unique_ptr<WindowSettings> settings)
    : QWidget(parent),
      ui_(std::make_unique<Ui::MainForm>()),
      settings_(settings ? std::move(settings) : std::make_unique<WindowSettings>()),
      readme_folders_(ReadMeFolders(QCoreApplication::applicationDirPath())),
      dialogs_(std::make_unique<WindowPathDialogs>(this)) {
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

void TMainForm::SetPathDialogs(std::unique_ptr<PathDialogs> dialogs) { dialogs_ = std::move(dialogs); }

void TMainForm::SetDesktopNotices(std::unique_ptr<DesktopNotices> notices) {
  run_->SetDesktopNotices(std::move(notices));
}

void TMainForm::BuildWindow() {
  setFont(FontOfPixels("Verdana", QFont::SansSerif));
  setWindowIcon(PartivaIcon());
  ui_->Memo2->setFont(FontOfPixels("Courier New", QFont::Monospace));
  ui_->RecoveryPiecesSpin->setRange(0, partiva::kMaxRecoveryPieces);
  ui_->Par2ShareSpin->setRange(0, partiva::kMaxPar2Percent);
  ui_->SplitPageButton->setIcon(SplitIcon());
  ui_->JoinPageButton->setIcon(JoinIcon());
  ui_->LogPageButton->setIcon(LogIcon());
  ui_->ReadMeButton->setIcon(ReadMeIcon());
  ui_->AboutButton->setIcon(AboutIcon());
  // A wrapping label keeps the width of its design: it wraps within it.
  for (QLabel* label : findChildren<QLabel*>()) {
    if (!label->wordWrap()) label->adjustSize();
  }
  BuildLogPage();
  // The page buttons are reached with Tab too, not only with the mouse.
  for (QToolButton* button : {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton, ui_->ReadMeButton,
                              ui_->AboutButton}) {
    button->setFocusPolicy(Qt::TabFocus);
  }
  const std::pair<QLabel*, QWidget*> buddies[] = {
      {ui_->Label1, ui_->SplitSourceEdit},  {ui_->Label4, ui_->SplitCombo},
      {ui_->Label6, ui_->SplitEdit},        {ui_->RecoveryPiecesLabel, ui_->RecoveryPiecesSpin},
      {ui_->Par2ShareLabel, ui_->Par2ShareSpin},
      {ui_->Label5, ui_->SplitTargetEdit},  {ui_->Label9, ui_->SplitBufSizeEdit},
      {ui_->Label10, ui_->JoinSourceEdit},  {ui_->Label15, ui_->JoinTargetEdit},
      {ui_->Label16, ui_->JoinBufSizeEdit},
  };
  for (auto [label, control] : buddies) label->setBuddy(control);
  NameControlsForScreenReaders();
  AnchorControls();
  KeepOuterMinimum();
  WatchPage(ui_->SplitPage);
  WatchPage(ui_->JoinPage);
  WatchPage(ui_->LogPage);
  AddShortcuts();
}

// The message bar stands above the log and pushes it down while it is shown;
// the progress line sits under the bar, beside Cancel.
void TMainForm::BuildLogPage() {
  // The log is what the run reported: read, selected and copied, never
  // edited; Tab leaves it for the next control.
  ui_->Memo1->setReadOnly(true);
  ui_->Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  ui_->Memo1->setTabChangesFocus(true);
  // A file dropped on it is opened as on the window, not typed into it.
  ui_->Memo1->setAcceptDrops(true);
  auto* log_area = new QWidget(ui_->LogPage);
  log_area->setObjectName("LogArea");
  log_area->setGeometry(ui_->Memo1->geometry());
  auto* column = new QVBoxLayout(log_area);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(2);
  message_bar_ = new MessageBar(log_area);
  column->addWidget(message_bar_);
  column->addWidget(ui_->Memo1, 1);

  progress_text_ = new QLabel(ui_->LogPage);
  progress_text_->setObjectName("ProgressText");
  QRect bar = ui_->ProgressBar1->geometry();
  // It ends left of the buttons beside Cancel too: a label over the Repair
  // button would take the clicks meant for it.
  const int left = bar.left() + 2;
  const int right = std::min(ui_->CancelButton->geometry().left(), ui_->RepairButton->geometry().left()) - 8;
  progress_text_->setGeometry(left, ui_->CancelButton->geometry().top() + 4, right - left, 17);
  run_ = new RunControl({this, ui_->Memo1, ui_->ProgressBar1, progress_text_, message_bar_, ui_->CancelButton},
                        state_.Cancelled, this);
}

void TMainForm::AddShortcuts() {
  auto* read_me = new QShortcut(QKeySequence(Qt::Key_F1), this);
  connect(read_me, &QShortcut::activated, ui_->ReadMeButton, &QAbstractButton::click);
  auto* quit = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this);
  connect(quit, &QShortcut::activated, this, &QWidget::close);
  auto* cancel = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(cancel, &QShortcut::activated, this, [this] {
    if (ui_->CancelButton->isEnabled()) CancelButtonClick();
  });
}

// Screen readers name an edit by its caption; the log and the progress line
// have none, so they get one of their own.
void TMainForm::NameControlsForScreenReaders() {
  for (QLabel* label : findChildren<QLabel*>()) {
    if (QWidget* buddy = label->buddy()) buddy->setAccessibleName(label->text().remove('&'));
  }
  ui_->Memo1->setAccessibleName(tr("Log"));
  ui_->Memo2->setAccessibleName(tr("Read Me text"));
  ui_->ProgressBar1->setAccessibleName(tr("Progress"));
  progress_text_->setAccessibleName(tr("Amount done, speed and time left"));
  for (QToolButton* button : {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton, ui_->ReadMeButton,
                              ui_->AboutButton}) {
    button->setAccessibleName(button->text());
  }
}

// Qt's translations reach the window as a language change: every caption of
// the design again, then what the window sets itself.
void TMainForm::Retranslate() {
  ui_->retranslateUi(this);
  message_bar_->Retranslate();
  NameControlsForScreenReaders();
  for (QLabel* label : findChildren<QLabel*>()) {
    if (label != progress_text_ && !label->wordWrap()) label->adjustSize();
  }
  UpdateSplitInfo();
  UpdateJoinInfo();
}

void TMainForm::AnchorControls() {
  const Qt::Edges all = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge;
  const Qt::Edges widen = Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge;
  const Qt::Edges top_right = Qt::TopEdge | Qt::RightEdge;
  const Qt::Edges bottom_right = Qt::RightEdge | Qt::BottomEdge;

  auto* window = new ControlAnchors(this, kDesignClient);
  window->Anchor(ui_->Panel5, widen);
  window->Anchor(ui_->Notebook1, all);

  auto* split = new ControlAnchors(ui_->SplitPage, kDesignPage);
  split->Anchor(ui_->SplitSourceEdit, widen);
  split->Anchor(ui_->BrowseSourceButton, top_right);
  split->Anchor(ui_->SplitTargetEdit, widen);
  split->Anchor(ui_->BrowseTargetButton, top_right);
  split->Anchor(ui_->SplitButton, bottom_right);

  auto* join = new ControlAnchors(ui_->JoinPage, kDesignPage);
  join->Anchor(ui_->JoinSourceEdit, widen);
  join->Anchor(ui_->BrowseJoinSourceButton, top_right);
  join->Anchor(ui_->JoinTargetEdit, widen);
  join->Anchor(ui_->BrowseJoinTargetButton, top_right);
  join->Anchor(ui_->JoinButton, bottom_right);
  join->Anchor(ui_->JoinSetStateLabel, widen);
  join->Anchor(ui_->VerifyButton, bottom_right);

  auto* log = new ControlAnchors(ui_->LogPage, kDesignPage);
  log->Anchor(ui_->Memo1->parentWidget(), all);
  log->Anchor(ui_->ProgressBar1, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  log->Anchor(progress_text_, Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge);
  log->Anchor(ui_->CancelButton, bottom_right);
  log->Anchor(ui_->RepairButton, bottom_right);

  auto* readme = new ControlAnchors(ui_->ReadMePage, kDesignPage);
  readme->Anchor(ui_->Memo2, all);
}

// The window's minimum is an outer size, but Qt sizes the client area and the
// frame is known only once the window manager has framed the window.
void TMainForm::KeepOuterMinimum() {
  QSize frame = frameGeometry().size() - size();
  QSize minimum(std::max(kDesignClient.width(), kOuterMinimum.width() - frame.width()),
                std::max(kDesignClient.height(), kOuterMinimum.height() - frame.height()));
  if (minimum == minimumSize()) return;
  bool at_minimum = size() == minimumSize();
  setMinimumSize(minimum);
  if (at_minimum) resize(minimum);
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
    resize(saved->expandedTo(minimumSize()));
  } else {
    settings_->SetWindowSize(size());
  }
}

// Once the window manager has framed the window: the frame, title bar
// included, lies inside the screen's free area, so every button can be
// reached.
void TMainForm::KeepOnScreen() {
  if (!screen()) return;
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
      if (!placed_on_screen_) {
        placed_on_screen_ = true;
        // After the window manager's first placement, which follows the show.
        QTimer::singleShot(0, this, &TMainForm::KeepOnScreen);
      }
      KeepOuterMinimum();
      break;
    case QEvent::Move:
    case QEvent::Resize:
      KeepOuterMinimum();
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
  for (QAbstractButton* button : {static_cast<QAbstractButton*>(ui_->SplitPageButton),
                                  static_cast<QAbstractButton*>(ui_->JoinPageButton),
                                  static_cast<QAbstractButton*>(ui_->LogPageButton),
                                  static_cast<QAbstractButton*>(ui_->ReadMeButton),
                                  static_cast<QAbstractButton*>(ui_->AboutButton)}) {
    connect(button, &QAbstractButton::clicked, this, &TMainForm::ToolButtonClick);
  }

  connect(ui_->SplitSourceEdit, &QLineEdit::textChanged, this, &TMainForm::SplitSourceEditChange);
  connect(ui_->BrowseSourceButton, &QPushButton::clicked, this, &TMainForm::BrowseSourceButtonClick);
  // activated is the user's choice only; a selection made from code runs nothing.
  split_combo_change_ = connect(ui_->SplitCombo, &QComboBox::activated, this, &TMainForm::SplitComboChange);
  split_edit_change_ = connect(ui_->SplitEdit, &QLineEdit::textChanged, this, &TMainForm::SplitEditChange);
  connect(ui_->SplitTargetEdit, &QLineEdit::textChanged, this, &TMainForm::SplitTargetEditChange);
  connect(ui_->BrowseTargetButton, &QPushButton::clicked, this, &TMainForm::BrowseTargetButtonClick);
  connect(ui_->RecoveryPiecesSpin, &QSpinBox::valueChanged, this, &TMainForm::RecoveryPiecesSpinChange);
  connect(ui_->Par2ShareSpin, &QSpinBox::valueChanged, this, &TMainForm::Par2ShareSpinChange);
  connect(ui_->SplitButton, &QPushButton::clicked, this, &TMainForm::SplitButtonClick);

  join_source_edit_change_ =
      connect(ui_->JoinSourceEdit, &QLineEdit::textChanged, this, &TMainForm::JoinSourceEditChange);
  connect(ui_->BrowseJoinSourceButton, &QPushButton::clicked, this, &TMainForm::BrowseJoinSourceButtonClick);
  connect(ui_->JoinTargetEdit, &QLineEdit::textChanged, this, &TMainForm::JoinTargetEditChange);
  connect(ui_->BrowseJoinTargetButton, &QPushButton::clicked, this, &TMainForm::BrowseJoinTargetButtonClick);
  connect(ui_->JoinButton, &QPushButton::clicked, this, &TMainForm::JoinButtonClick);
  connect(ui_->VerifyButton, &QPushButton::clicked, this, &TMainForm::VerifyButtonClick);

  connect(ui_->RepairButton, &QPushButton::clicked, this, &TMainForm::RepairButtonClick);
  connect(ui_->CancelButton, &QPushButton::clicked, this, &TMainForm::CancelButtonClick);

  connect(run_, &RunControl::Ended, this, &TMainForm::RunEnded);
  connect(run_, &RunControl::RepairRequested, this, &TMainForm::RepairButtonClick);
}

// Setting the edits' texts runs their change handlers, which leaves the
// settings at their empty values; the order matters.
void TMainForm::FormCreate() {
  ui_->Notebook1->setCurrentIndex(kSplitPageIndex);
  ui_->SplitSourceEdit->setText("");
  ui_->SplitTargetEdit->setText("");
  ui_->SplitEdit->setText("");
  // Recovery pieces and PAR2 files cost disk space and time: every start
  // asks afresh.
  ui_->RecoveryPiecesSpin->setValue(0);
  ui_->Par2ShareSpin->setValue(0);
  state_.SplitSource.clear();
  state_.SplitTarget.clear();
  state_.JoinSource.clear();
  ui_->Memo1->clear();
  state_.MaxBufferSize = partiva::kDefaultMaxBufferSize;
  ui_->SplitBufSizeEdit->setText(QString::number(state_.MaxBufferSize / partiva::kBytesPerMb));
  ui_->CancelButton->setEnabled(false);
  ui_->RepairButton->hide();
  ui_->SplitCombo->clear();
  for (const partiva::SplitSizePreset& preset : partiva::SplitSizePresets) {
    ui_->SplitCombo->addItem(QString::fromUtf8(preset.label.data(), qsizetype(preset.label.size())));
  }
  ui_->SplitCombo->setCurrentIndex(-1);  // adding to an empty list selects its first item
  ui_->JoinSourceEdit->setText("");
  ui_->JoinTargetEdit->setText("");
  ui_->JoinBufSizeEdit->setText(QString::number(state_.MaxBufferSize / partiva::kBytesPerMb));
  UpdateSplitInfo();
  UpdateJoinInfo();
  // A keyboard user starts where the work starts.
  ui_->SplitSourceEdit->setFocus();
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (RunInProgress()) {
    if (!dialogs_->ConfirmStopRun(run_->StillRunningQuestion())) {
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
      return ShowOpenProblem(tr("The folder %1 does not exist.")
                                 .arg(QDir::toNativeSeparators(QFileInfo(absolute).absolutePath())));
    case OpenedFileProblem::IsFolder:
      return ShowOpenProblem(tr("%1 is a folder. Choose a file in it to split, or a piece of a set to join.")
                                 .arg(shown));
    case OpenedFileProblem::NotRegular:
      return ShowOpenProblem(tr("%1 is not a regular file: only files can be split.").arg(shown));
  }
  if (placed.page == OpenedFilePage::Join) {
    ChooseJoinSource(Decode(placed.path));
    ShowPage(kJoinPageIndex);
  } else {
    ChooseSplitSource(Decode(placed.path));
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
  disconnect(split_combo_change_);
  disconnect(split_edit_change_);
  disconnect(join_source_edit_change_);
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
  ui_->Memo2->clear();
  QString path = ReadMePath();
  if (!path.isEmpty()) {
    QFile file(path);
    QByteArray bytes;
    bool read = file.open(QIODevice::ReadOnly);
    if (read) {
      bytes = file.readAll();
      read = file.error() == QFileDevice::NoError;
    }
    if (!read) {
      // The group has already put Read Me down; the down button keeps naming
      // the page shown.
      QList<QAbstractButton*> page_buttons = {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton,
                                              ui_->ReadMeButton};
      page_buttons.at(ui_->Notebook1->currentIndex())->setChecked(true);
      QMessageBox::critical(this, "Partiva",
                            tr("Cannot read '%1': %2").arg(QDir::toNativeSeparators(path), file.errorString()));
      return;
    }
    ui_->Memo2->setPlainText(TextOfLines(bytes));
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

// ---- Split page ----

void TMainForm::SplitSourceEditChange() {
  state_.SplitSource = ui_->SplitSourceEdit->text();
  state_.SourceSize = partiva::GetFileSize64(Encode(state_.SplitSource));
  state_.SplitSize = partiva::DefaultSplitSize(state_.SourceSize);
  UpdateSplitInfo();
  // The proposed size shows in whole KB; the exact byte count stays.
  QSignalBlocker detach_split_edit(ui_->SplitEdit);
  ui_->SplitEdit->setText(QString::fromStdString(partiva::SplitKbText(state_.SplitSize)));
}

// The file dialog opened on the folder and name of the edit's path, or, for
// an empty edit, in the folder this Browse button last opened.
std::optional<QString> TMainForm::BrowseForFile(const QLineEdit* edit) {
  QString folder, file_name;
  if (!edit->text().isEmpty()) {
    std::string path = Encode(edit->text());
    folder = Decode(partiva::ExtractFilePath(path));
    file_name = Decode(partiva::ExtractFileName(path));
  } else {
    folder = settings_->LastFolder(edit->objectName());
  }
  std::optional<QString> chosen = dialogs_->ChooseFile(folder, file_name);
  if (chosen) settings_->SetLastFolder(edit->objectName(), FolderOf(*chosen));
  return chosen;
}

std::optional<QString> TMainForm::BrowseForFolder(const QLineEdit* edit) {
  QString selection = edit->text().isEmpty() ? settings_->LastFolder(edit->objectName()) : edit->text();
  std::optional<QString> chosen = dialogs_->ChooseFolder(selection);
  if (chosen) settings_->SetLastFolder(edit->objectName(), *chosen);
  return chosen;
}

void TMainForm::BrowseSourceButtonClick() {
  if (std::optional<QString> chosen = BrowseForFile(ui_->SplitSourceEdit)) ChooseSplitSource(*chosen);
}

// Also the drop of a file on the page. An output folder already entered is
// never replaced.
void TMainForm::ChooseSplitSource(const QString& path) {
  ui_->SplitSourceEdit->setText(path);
  if (ui_->SplitTargetEdit->text().isEmpty()) {
    ui_->SplitTargetEdit->setText(Decode(partiva::ExtractFilePath(Encode(path))));
  }
}

void TMainForm::SplitComboChange() {
  QSignalBlocker detach_combo(ui_->SplitCombo);
  QSignalBlocker detach_split_edit(ui_->SplitEdit);
  int row = ui_->SplitCombo->currentIndex();
  if (row < 0 || row >= int(partiva::SplitSizePresets.size())) return;
  state_.SplitSize = partiva::SplitSizePresets[size_t(row)].bytes;
  ui_->SplitEdit->setText(QString::fromStdString(partiva::SplitKbText(state_.SplitSize)));
  UpdateSplitInfo();
}

void TMainForm::SplitEditChange() {
  state_.SplitSize = partiva::CustomSplitSize(ui_->SplitEdit->text().toStdString());
  QSignalBlocker detach_combo(ui_->SplitCombo);
  UpdateSplitInfo();
}

void TMainForm::SplitTargetEditChange() {
  state_.SplitTarget = ui_->SplitTargetEdit->text();
  UpdateSplitInfo();
}

void TMainForm::BrowseTargetButtonClick() {
  if (std::optional<QString> chosen = BrowseForFolder(ui_->SplitTargetEdit)) ui_->SplitTargetEdit->setText(*chosen);
  UpdateSplitInfo();
}

void TMainForm::RecoveryPiecesSpinChange() { UpdateSplitInfo(); }

void TMainForm::Par2ShareSpinChange() { UpdateSplitInfo(); }

void TMainForm::UpdateSplitInfo() {
  partiva::SplitPageView view = partiva::ComputeSplitPage(state_.SourceSize, state_.SplitSize,
                                                          Encode(state_.SplitTarget), DecimalSeparator());
  SetLabel(ui_->Label3, view.size_label);
  ui_->SplitCombo->setCurrentIndex(view.preset_index);
  SetLabel(ui_->Label8, CoreText(view.count_label));
  ui_->SplitButton->setEnabled(view.split_enabled && !RunInProgress());
  const int32_t recovery_pieces = ui_->RecoveryPiecesSpin->value();
  SetLabel(ui_->RecoveryCountLabel,
           RecoveryCountText(partiva::SplitRecoveryPieceCount(state_.SourceSize, state_.SplitSize, recovery_pieces)));
  const int64_t par2_bytes =
      partiva::SplitPar2RecoveryBytes(state_.SourceSize, state_.SplitSize, ui_->Par2ShareSpin->value());
  SetLabel(ui_->Par2AmountLabel, Par2AmountText(par2_bytes));
}

// ---- Join page ----

void TMainForm::JoinSourceEditChange() {
  state_.JoinSource = ui_->JoinSourceEdit->text();
  UpdateJoinInfo();
}

void TMainForm::BrowseJoinSourceButtonClick() {
  if (std::optional<QString> chosen = BrowseForFile(ui_->JoinSourceEdit)) ChooseJoinSource(*chosen);
}

// Also the drop of a file on the page.
void TMainForm::ChooseJoinSource(const QString& path) {
  ui_->JoinSourceEdit->setText(path);
  if (ui_->JoinTargetEdit->text().isEmpty()) {
    ui_->JoinTargetEdit->setText(Decode(partiva::ExtractFilePath(Encode(ui_->JoinSourceEdit->text()))));
  }
}

// An emptied folder edit empties the target too, which disables Join: a run
// never writes into a folder that the page no longer shows.
void TMainForm::JoinTargetEditChange() {
  state_.JoinTarget = Decode(partiva::JoinTargetFromText(Encode(ui_->JoinTargetEdit->text())));
  UpdateJoinInfo();
}

void TMainForm::BrowseJoinTargetButtonClick() {
  if (std::optional<QString> chosen = BrowseForFolder(ui_->JoinTargetEdit)) ui_->JoinTargetEdit->setText(*chosen);
}

void TMainForm::UpdateJoinInfo() {
  partiva::JoinPageView view =
      partiva::ComputeJoinPage(Encode(state_.JoinSource), Encode(state_.JoinTarget), DecimalSeparator());
  state_.JoinFileList = std::move(view.files);
  join_set_ = std::move(view.set);
  SetLabel(ui_->Label12, view.size_label);
  SetLabel(ui_->Label14, JoinCountText(view.count_label));
  ui_->JoinSetStateLabel->setText(SetStateText(view.state_line));
  ui_->JoinButton->setEnabled(view.join_enabled && !RunInProgress());
  // Verify writes nothing, so it needs a set but no output folder.
  ui_->VerifyButton->setEnabled(!join_set_->pieces.empty() && !RunInProgress());
}

// ---- Runs ----

void TMainForm::SplitButtonClick() {
  if (RunInProgress()) return;
  ShowLogPage();
  if (!TakeBufferSetting(ui_->SplitBufSizeEdit, RunKind::Split)) return;
  partiva::SplitSettings settings;
  settings.source = Encode(state_.SplitSource);
  settings.target = Encode(state_.SplitTarget);
  settings.split_size = state_.SplitSize;
  settings.max_buffer_size = state_.MaxBufferSize;
  settings.write_sfv = ui_->SfvCheckBox->isChecked();
  settings.from_disk = ui_->SplitFromDiskCheckBox->isChecked();
  settings.recovery_pieces = ui_->RecoveryPiecesSpin->value();
  settings.par2_percent = ui_->Par2ShareSpin->value();
  StartRun(RunKind::Split, state_.SplitTarget, state_.SourceSize,
           [this, settings](partiva::RunHost& host, partiva::CancelFlag& cancelled) {
             return split_run_(settings, host, cancelled);
           });
}

void TMainForm::JoinButtonClick() {
  if (RunInProgress()) return;
  ShowLogPage();
  if (!TakeBufferSetting(ui_->JoinBufSizeEdit, RunKind::Join)) return;
  partiva::JoinSettings settings;
  settings.source = Encode(state_.JoinSource);
  settings.target = Encode(state_.JoinTarget);
  settings.files = state_.JoinFileList;
  settings.max_buffer_size = state_.MaxBufferSize;
  settings.set = join_set_;
  settings.from_disk = ui_->JoinFromDiskCheckBox->isChecked();
  StartRun(RunKind::Join, state_.JoinTarget, JoinSetBytes(),
           [settings](partiva::RunHost& host, partiva::CancelFlag& cancelled) {
             return partiva::JoinFiles(settings, host, cancelled);
           });
}

void TMainForm::VerifyButtonClick() {
  if (RunInProgress()) return;
  ShowLogPage();
  if (!TakeBufferSetting(ui_->JoinBufSizeEdit, RunKind::Verify)) return;
  partiva::VerifySettings settings{Encode(state_.JoinSource), state_.MaxBufferSize};
  verified_file_ = state_.JoinSource;
  StartRun(RunKind::Verify, FolderOf(state_.JoinSource), JoinSetBytes(),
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
  StartRun(RunKind::Repair, FolderOf(verified_file_), JoinSetBytes(),
           [settings](partiva::RunHost& host, partiva::CancelFlag& cancelled) {
             return partiva::RepairSet(settings, host, cancelled);
           });
}

// The bytes of the pieces found, which a join copies and a verify reads.
int64_t TMainForm::JoinSetBytes() const {
  int64_t total = 0;
  if (join_set_) {
    for (const partiva::SetPiece& piece : join_set_->pieces) total += piece.size;
  }
  return total;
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
  ui_->SplitButton->setEnabled(false);
  ui_->JoinButton->setEnabled(false);
  ui_->VerifyButton->setEnabled(false);
  ui_->RepairButton->hide();
}

void TMainForm::RunEnded() {
  // Only a verify tells whether the set can be repaired; any other run ends
  // what it said.
  ui_->RepairButton->setVisible(run_->LastKind() == RunKind::Verify && LastOutcome().repairable);
  UpdateSplitInfo();
  UpdateJoinInfo();
  emit RunFinished();
}

// ---- Keys and drops on the pages ----

void TMainForm::WatchPage(QWidget* page) {
  page->setAcceptDrops(true);
  page->installEventFilter(this);
  for (QWidget* child : page->findChildren<QWidget*>()) child->installEventFilter(this);
}

QWidget* TMainForm::PageOf(QObject* object) const {
  for (QObject* o = object; o; o = o->parent()) {
    if (o == ui_->SplitPage || o == ui_->JoinPage || o == ui_->LogPage) return static_cast<QWidget*>(o);
  }
  return nullptr;
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event) {
  QWidget* page = PageOf(watched);
  if (page) {
    switch (event->type()) {
      case QEvent::KeyPress:
        // Controls that take Enter themselves (a focused button) never pass
        // it on; what they ignore reaches the page.
        if (watched == page && HandlePageKey(page, static_cast<QKeyEvent*>(event))) return true;
        break;
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        if (HandlePageDrop(page, event)) return true;
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// Outside a dialog Qt has no default button, so the page presses its own.
bool TMainForm::HandlePageKey(QWidget* page, QKeyEvent* key) {
  if (page == ui_->LogPage || !IsEnterKey(key)) return false;
  QPushButton* default_button = page == ui_->SplitPage ? ui_->SplitButton : ui_->JoinButton;
  if (default_button->isEnabled()) default_button->click();
  return true;
}

bool TMainForm::HandlePageDrop(QWidget* page, QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  QString path = DroppedFile(drop->mimeData());
  if (path.isEmpty()) return false;
  if (event->type() == QEvent::Drop) {
    if (page == ui_->LogPage) {
      OpenFile(path);
    } else if (page == ui_->SplitPage) {
      ChooseSplitSource(path);
    } else {
      ChooseJoinSource(path);
    }
  }
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  return true;
}
