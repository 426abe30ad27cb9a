#include "log_page_widget.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>

#include "message_bar.h"
#include "page_events.h"
#include "path_browser.h"
#include "ui_LogPage.h"

namespace {

const char kDefaultLogName[] = "partiva-log.txt";

}  // namespace

LogPage::LogPage(PathBrowser& browser, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::LogPage>()), browser_(browser) {
  ui_->setupUi(this);
  BuildLog();
  AddSaveAction();
  NameControlsForScreenReaders();
  WatchControls(this);
}

LogPage::~LogPage() = default;

QPlainTextEdit* LogPage::Log() const { return ui_->Memo1; }
QProgressBar* LogPage::Progress() const { return ui_->ProgressBar1; }
QLabel* LogPage::ProgressText() const { return ui_->ProgressText; }
QPushButton* LogPage::CancelButton() const { return ui_->CancelButton; }
QPushButton* LogPage::RepairButton() const { return ui_->RepairButton; }

// The message bar stands above the log and pushes it down while it is shown.
void LogPage::BuildLog() {
  // The log is what the run reported: read, selected and copied, never
  // edited; Tab leaves it for the next control.
  ui_->Memo1->setReadOnly(true);
  ui_->Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  ui_->Memo1->setTabChangesFocus(true);
  // A file dropped on it is opened as on the window, not typed into it.
  ui_->Memo1->setAcceptDrops(true);
  message_bar_ = new MessageBar(ui_->LogArea);
  ui_->LogAreaColumn->insertWidget(0, message_bar_);
}

void LogPage::AddSaveAction() {
  save_action_ = new QAction(this);
  save_action_->setObjectName("SaveLogAction");
  save_action_->setShortcut(QKeySequence::Save);
  save_action_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(save_action_, &QAction::triggered, this, &LogPage::SaveLog);
  addAction(save_action_);
  ui_->Memo1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(ui_->Memo1, &QWidget::customContextMenuRequested, this, &LogPage::ShowLogMenu);
}

void LogPage::ShowLogMenu(const QPoint& position) {
  std::unique_ptr<QMenu> menu(ui_->Memo1->createStandardContextMenu(position));
  menu->addSeparator();
  menu->addAction(save_action_);
  menu->exec(ui_->Memo1->viewport()->mapToGlobal(position));
}

// Every line ends in a line feed, the last one too, as a text file does.
void LogPage::SaveLog() {
  std::optional<QString> path = browser_.BrowseForNewFile(ui_->Memo1, kDefaultLogName);
  if (!path) return;
  QString text = ui_->Memo1->toPlainText();
  if (!text.isEmpty() && !text.endsWith('\n')) text += '\n';
  QSaveFile file(*path);
  bool saved = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
  if (!saved) {
    QMessageBox::critical(
        this, "Partiva",
        tr("The log could not be saved to '%1': %2").arg(QDir::toNativeSeparators(*path), file.errorString()));
  }
}

void LogPage::NameControlsForScreenReaders() {
  ui_->Memo1->setAccessibleName(tr("Log"));
  ui_->ProgressBar1->setAccessibleName(tr("Progress"));
  ui_->ProgressText->setAccessibleName(tr("Amount done, speed and time left"));
  save_action_->setText(tr("Save log…"));
}

bool LogPage::eventFilter(QObject* watched, QEvent* event) {
  QString dropped = TakeDroppedFile(event);
  if (dropped.isEmpty()) return QWidget::eventFilter(watched, event);
  if (event->type() == QEvent::Drop) emit FileDropped(dropped);
  return true;
}

void LogPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui_->retranslateUi(this);
    message_bar_->Retranslate();
    NameControlsForScreenReaders();
  }
  QWidget::changeEvent(event);
}
