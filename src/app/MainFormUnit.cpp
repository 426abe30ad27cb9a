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
#include <QShortcut>
#include <QSignalBlocker>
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
#include "path_dialogs.h"
#include "program_icon.h"
#include "readme_location.h"
#include "recovery/recovery_layout.h"
#include "repair/repair_set.h"
#include "run/buffer_setting.h"
#include "run_worker.h"
#include "split/split_page.h"
#include "split/split_presets.h"
#include "split/split_run.h"
#include "support/file_checksum.h"
#include "support/path_parts.h"
#include "support/shown_text.h"
#include "tool_icons.h"
#include "ui_MainForm.h"
#include "url_opener.h"
#include "verify/verify_set.h"
#include "window_run_host.h"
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

const char kReadMeFileName[] = "readme.txt";

std::string Encode(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Decode(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The user's decimal separator as the core's number formats take it.
char DecimalSeparator() {
  QString point = QLocale::system().decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() < 0x80) return point.at(0).toLatin1();
  return '.';
}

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

// The folder of a path, for the dialogs to open in next time.
QString FolderOf(const QString& path) { return QFileInfo(path).absolutePath(); }

// The failure red of the progress bar, readable in light and dark themes.
const QColor kFailedBar(0xc0, 0x39, 0x2b);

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
      notices_(std::make_unique<DBusDesktopNotices>()),
      readme_folders_(ReadMeFolders(QCoreApplication::applicationDirPath())),
      dialogs_(std::make_unique<WindowPathDialogs>(this)) {
  ui_->setupUi(this);
  host_ = new WindowRunHost(this);
  worker_ = new RunWorker(this);
  BuildWindow();
  ConnectHandlers();
  FormCreate();
  // Only the size: where the window goes stays the window manager's choice.
  if (std::optional<QSize> size = settings_->WindowSize()) resize(size->expandedTo(minimumSize()));
}

TMainForm::~TMainForm() {
  // The run's thread uses the window's host and flag until it ends.
  if (RunInProgress()) WaitForRunToClose();
}

bool TMainForm::RunInProgress() const { return worker_->InProgress(); }

void TMainForm::SetPathDialogs(std::unique_ptr<PathDialogs> dialogs) { dialogs_ = std::move(dialogs); }

void TMainForm::SetDesktopNotices(std::unique_ptr<DesktopNotices> notices) { notices_ = std::move(notices); }

void TMainForm::BuildWindow() {
  setFont(FontOfPixels("Verdana", QFont::SansSerif));
  setWindowIcon(PartivaIcon());
  ui_->Memo2->setFont(FontOfPixels("Courier New", QFont::Monospace));
  ui_->RecoveryPiecesSpin->setRange(0, partiva::kMaxRecoveryPieces);
  ui_->SplitPageButton->setIcon(SplitIcon());
  ui_->JoinPageButton->setIcon(JoinIcon());
  ui_->LogPageButton->setIcon(LogIcon());
  ui_->ReadMeButton->setIcon(ReadMeIcon());
  ui_->AboutButton->setIcon(AboutIcon());
  for (QLabel* label : findChildren<QLabel*>()) label->adjustSize();
  BuildLogPage();
  // The page buttons are reached with Tab too, not only with the mouse.
  for (QToolButton* button : {ui_->SplitPageButton, ui_->JoinPageButton, ui_->LogPageButton, ui_->ReadMeButton,
                              ui_->AboutButton}) {
    button->setFocusPolicy(Qt::TabFocus);
  }
  const std::pair<QLabel*, QWidget*> buddies[] = {
      {ui_->Label1, ui_->SplitSourceEdit},  {ui_->Label4, ui_->SplitCombo},
      {ui_->Label6, ui_->SplitEdit},        {ui_->RecoveryPiecesLabel, ui_->RecoveryPiecesSpin},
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
  AddShortcuts();
}

// The message bar stands above the log and pushes it down while it is shown;
// the progress line sits under the bar, beside Cancel.
void TMainForm::BuildLogPage() {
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
  ui_->ProgressBar1->setProperty("failed", false);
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

bool TMainForm::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::Show:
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

  connect(host_, &WindowRunHost::LogCleared, ui_->Memo1, &QPlainTextEdit::clear);
  connect(host_, &WindowRunHost::LinesAdded, ui_->Memo1, &QPlainTextEdit::appendPlainText);
  connect(host_, &WindowRunHost::ProgressChanged, this, &TMainForm::ShowProgressPosition);
  connect(host_, &WindowRunHost::ProgressBytesChanged, this, &TMainForm::ShowProgressBytes);
  connect(host_, &WindowRunHost::CancelEnabledChanged, ui_->CancelButton, &QWidget::setEnabled);
  connect(worker_, &RunWorker::Finished, this, &TMainForm::EndRun);
}

// Setting the edits' texts runs their change handlers, which leaves the
// settings at their empty values; the order matters.
void TMainForm::FormCreate() {
  ui_->Notebook1->setCurrentIndex(kSplitPageIndex);
  ui_->SplitSourceEdit->setText("");
  ui_->SplitTargetEdit->setText("");
  ui_->SplitEdit->setText("");
  // Recovery pieces cost disk space and time: every start asks afresh.
  ui_->RecoveryPiecesSpin->setValue(0);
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
}

void TMainForm::closeEvent(QCloseEvent* event) {
  if (RunInProgress()) {
    if (!ConfirmClosingDuringRun()) {
      event->ignore();
      return;
    }
    // A run still writes to this window: stop it and let it finish its
    // closing sequence before the window goes.
    if (RunInProgress()) WaitForRunToClose();
  }
  settings_->SetWindowSize(isMaximized() || isFullScreen() ? normalGeometry().size() : size());
  FormClose();
  event->accept();
}

bool TMainForm::ConfirmClosingDuringRun() {
  QString question;
  switch (run_kind_) {
    case RunKind::Split:
      question = tr("A split is still running. Stop it and close Partiva?");
      break;
    case RunKind::Join:
      question = tr("A join is still running. Stop it and close Partiva?");
      break;
    case RunKind::Verify:
      question = tr("A verification is still running. Stop it and close Partiva?");
      break;
    case RunKind::Repair:
      question = tr("A repair is still running. Stop it and close Partiva?");
      break;
  }
  return dialogs_->ConfirmStopRun(question);
}

void TMainForm::OpenFile(const QString& path) {
  OpenedFile placed = PlaceOpenedFile(Encode(QFileInfo(path).absoluteFilePath()));
  if (placed.page == OpenedFilePage::Join) {
    ChooseJoinSource(Decode(placed.path));
    ui_->Notebook1->setCurrentIndex(kJoinPageIndex);
    ui_->JoinPageButton->setChecked(true);
  } else {
    ChooseSplitSource(Decode(placed.path));
    ui_->Notebook1->setCurrentIndex(kSplitPageIndex);
    ui_->SplitPageButton->setChecked(true);
  }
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

QString TMainForm::ReadMePath() const {
  for (const QString& folder : readme_folders_) {
    QString path = QDir(folder).filePath(kReadMeFileName);
    if (QFileInfo::exists(path)) return path;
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

void TMainForm::UpdateSplitInfo() {
  partiva::SplitPageView view = partiva::ComputeSplitPage(state_.SourceSize, state_.SplitSize,
                                                          Encode(state_.SplitTarget), DecimalSeparator());
  SetLabel(ui_->Label3, view.size_label);
  ui_->SplitCombo->setCurrentIndex(view.preset_index);
  SetLabel(ui_->Label8, view.count_label);
  ui_->SplitButton->setEnabled(view.split_enabled && !RunInProgress());
  const int32_t recovery_pieces = ui_->RecoveryPiecesSpin->value();
  SetLabel(ui_->RecoveryCountLabel,
           RecoveryCountText(partiva::SplitRecoveryPieceCount(state_.SourceSize, state_.SplitSize, recovery_pieces)));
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
  StartRun(RunKind::Split, state_.SplitTarget, state_.SourceSize,
           [this, settings] { return split_run_(settings, *host_, state_.Cancelled); });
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
           [this, settings] { return partiva::JoinFiles(settings, *host_, state_.Cancelled); });
}

void TMainForm::VerifyButtonClick() {
  if (RunInProgress()) return;
  ShowLogPage();
  if (!TakeBufferSetting(ui_->JoinBufSizeEdit, RunKind::Verify)) return;
  partiva::VerifySettings settings{Encode(state_.JoinSource), state_.MaxBufferSize};
  verified_file_ = state_.JoinSource;
  StartRun(RunKind::Verify, FolderOf(state_.JoinSource), JoinSetBytes(),
           [this, settings] { return partiva::VerifySet(settings, *host_, state_.Cancelled); });
}

// Repairs the set that the last verify found repairable, whatever the Join
// page names by now.
void TMainForm::RepairButtonClick() {
  if (RunInProgress() || !last_outcome_.repairable) return;
  ShowLogPage();
  partiva::RepairSettings settings{Encode(verified_file_)};
  StartRun(RunKind::Repair, FolderOf(verified_file_), JoinSetBytes(),
           [this, settings] { return partiva::RepairSet(settings, *host_, state_.Cancelled); });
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
void TMainForm::CancelButtonClick() { state_.Cancelled = true; }

// From code: the tool button's click handler does not run.
void TMainForm::ShowLogPage() {
  ui_->Notebook1->setCurrentIndex(kLogPageIndex);
  ui_->LogPageButton->setChecked(true);
}

// A buffer entry that no run can use (0, or more MB than fit 32 bits) is
// refused with an error line instead of starting a run that could not copy.
bool TMainForm::TakeBufferSetting(QLineEdit* edit, RunKind kind) {
  std::string text = edit->text().toStdString();
  std::optional<int32_t> bytes = partiva::MaxBufferSizeFromText(text, state_.MaxBufferSize);
  if (!bytes) {
    host_->ClearLog();
    partiva::LogErrorLine(*host_, partiva::BufferSizeError(text));
    host_->Flush();
    run_kind_ = kind;
    ShowFailure(kind == RunKind::Split  ? tr("The split did not start.")
                : kind == RunKind::Join ? tr("The join did not start.")
                                        : tr("The verification did not start."),
                QString::fromStdString("ERROR: " + partiva::BufferSizeError(text)));
    return false;
  }
  state_.MaxBufferSize = *bytes;
  return true;
}

void TMainForm::StartRun(RunKind kind, const QString& output_folder, int64_t total_bytes,
                         std::function<partiva::RunOutcome()> run) {
  // A press before this run is forgotten; the run itself only reads the flag.
  state_.Cancelled = false;
  run_kind_ = kind;
  run_output_folder_ = output_folder;
  run_total_bytes_ = total_bytes;
  message_bar_->hide();
  SetProgressFailed(false);
  progress_text_->clear();
  progress_bytes_seen_ = false;
  host_->StartRun();
  worker_->Start([this, run = std::move(run)] { run_outcome_ = run(); });
  ui_->SplitButton->setEnabled(false);
  ui_->JoinButton->setEnabled(false);
  ui_->VerifyButton->setEnabled(false);
  ui_->RepairButton->hide();
}

void TMainForm::EndRun() {
  host_->Flush();
  last_outcome_ = run_outcome_;
  // Only a verify tells whether the set can be repaired; any other run ends
  // what it said.
  ui_->RepairButton->setVisible(run_kind_ == RunKind::Verify && last_outcome_.repairable);
  UpdateSplitInfo();
  UpdateJoinInfo();
  ShowOutcome();
  emit RunFinished();
}

// A failure must not hide in one log line among thousands: the bar above the
// log says it whole, and the progress bar turns red where it stopped.
void TMainForm::ShowOutcome() {
  const partiva::RunOutcome& outcome = last_outcome_;
  notices_->SetTaskbarProgress(std::nullopt);
  const bool split = run_kind_ == RunKind::Split;
  const bool join = run_kind_ == RunKind::Join;
  const bool repair = run_kind_ == RunKind::Repair;
  if (outcome.stop == partiva::StopReason::kNone && outcome.succeeded) {
    QString title = split    ? tr("Split SUCCESSFUL")
                    : join   ? tr("Join SUCCESSFUL")
                    : repair ? tr("Set repaired")
                             : tr("Set verified");
    QString where = QDir::toNativeSeparators(run_output_folder_);
    QString text = split    ? tr("The pieces are in %1").arg(where)
                   : join   ? tr("The joined file is in %1").arg(where)
                   : repair ? tr("Every piece in %1 has its checksum again.").arg(where)
                            : tr("Every listed piece in %1 is there, with its size and checksum.").arg(where);
    QString folder = run_output_folder_;
    // A warning is the run's own line, whole, where no one can miss it.
    const bool warned = !outcome.warnings.empty();
    for (const std::string& warning : outcome.warnings) {
      text += '\n' + QString::fromStdString(partiva::EscapeControlCharacters(warning));
    }
    message_bar_->ShowMessage(warned ? MessageBar::Kind::Warning : MessageBar::Kind::Success, title, text,
                              tr("Open folder"), [folder] { OpenUrl(QUrl::fromLocalFile(folder).toString()); });
    TellDesktopRunEnded(title, text, false);
    return;
  }
  QString title;
  if (outcome.stop == partiva::StopReason::kCancelled) {
    title = split    ? tr("Split cancelled")
            : join   ? tr("Join cancelled")
            : repair ? tr("Repair cancelled")
                     : tr("Verification cancelled");
  } else {
    title = split    ? tr("Split FAILED")
            : join   ? tr("Join FAILED")
            : repair ? tr("Repair FAILED")
                     : tr("Verification FAILED");
  }
  // The verdict and the error line in the log's own words, whole.
  QStringList lines;
  if (!host_->LastFailureVerdict().isEmpty()) lines << host_->LastFailureVerdict();
  if (outcome.error && outcome.stop != partiva::StopReason::kCancelled) {
    lines << QString::fromStdString("ERROR: " + partiva::EscapeControlCharacters(*outcome.error));
  }
  ShowFailure(title, lines.join('\n'));
  TellDesktopRunEnded(title, lines.join('\n'), true);
}

void TMainForm::ShowFailure(const QString& title, const QString& text) {
  message_bar_->ShowMessage(MessageBar::Kind::Failure, title, text);
  SetProgressFailed(true);
}

// The bar keeps its position, in red: it shows how far the run came.
void TMainForm::SetProgressFailed(bool failed) {
  QProgressBar* bar = ui_->ProgressBar1;
  bar->setProperty("failed", failed);
  QPalette palette = bar->palette();
  palette.setColor(QPalette::Highlight, failed ? kFailedBar : this->palette().color(QPalette::Highlight));
  bar->setPalette(palette);
  bar->setAccessibleDescription(failed ? tr("The run failed") : QString());
}

void TMainForm::ShowProgressPosition(int position) {
  ui_->ProgressBar1->setValue(position);
  // The run's last positions arrive after its thread has ended.
  if (RunInProgress()) notices_->SetTaskbarProgress(position / 100.0);
  // Where a run reports no byte counts, the bar's position stands for them.
  int64_t total = progress_bytes_seen_ ? progress_meter_.Total() : run_total_bytes_;
  if (total > 0) ShowProgressBytes(std::max(progress_meter_.Done(), total * position / 100), total);
}

void TMainForm::ShowProgressBytes(int64_t done, int64_t total) {
  Clock::time_point now = clock_();
  if (!progress_bytes_seen_ || total != progress_meter_.Total()) {
    progress_meter_.Start(total, now);
    progress_bytes_seen_ = true;
  }
  progress_meter_.Update(done, now);
  progress_text_->setText(QString::fromStdString(progress_meter_.Text(DecimalSeparator())));
}

// The user who went to another window hears of the end there.
void TMainForm::TellDesktopRunEnded(const QString& title, const QString& text, bool failure) {
  if (isActiveWindow()) return;
  notices_->Notify(title, text, failure);
  QApplication::alert(this);
}

// Cancel is polled between blocks, so the run ends soon, after its closing
// sequence. The flag is set again while waiting in case the run had only just
// started and cleared it.
void TMainForm::WaitForRunToClose() {
  do {
    state_.Cancelled = true;
  } while (!worker_->Wait(50));
  worker_->FinishNow();
}

// ---- Keys and drops on the pages ----

void TMainForm::WatchPage(QWidget* page) {
  page->setAcceptDrops(true);
  page->installEventFilter(this);
  for (QWidget* child : page->findChildren<QWidget*>()) child->installEventFilter(this);
}

QWidget* TMainForm::PageOf(QObject* object) const {
  for (QObject* o = object; o; o = o->parent()) {
    if (o == ui_->SplitPage || o == ui_->JoinPage) return static_cast<QWidget*>(o);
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
  if (!IsEnterKey(key)) return false;
  QPushButton* default_button = page == ui_->SplitPage ? ui_->SplitButton : ui_->JoinButton;
  if (default_button->isEnabled()) default_button->click();
  return true;
}

bool TMainForm::HandlePageDrop(QWidget* page, QEvent* event) {
  auto* drop = static_cast<QDropEvent*>(event);
  QString path = DroppedFile(drop->mimeData());
  if (path.isEmpty()) return false;
  if (event->type() == QEvent::Drop) {
    if (page == ui_->SplitPage) {
      ChooseSplitSource(path);
    } else {
      ChooseJoinSource(path);
    }
  }
  drop->setDropAction(Qt::CopyAction);
  drop->accept();
  return true;
}
