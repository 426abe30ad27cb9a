/*
 * Connects the Join page's controls to the shared form state and to the core's view of the set. An
 * edit of the source or target writes the state and calls UpdateJoinInfo, which has the core
 * compute the page anew and fills the labels, buttons, file list and set from the answer. The Join
 * and Verify buttons only emit requests; Settings and JoinSetBytes then report what the last
 * update left. Paths cross to the core as bytes in the file system's encoding, and its English
 * texts are translated on the way back.
 */
#include "join_page_widget.h"

#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QStringList>
#include <QVBoxLayout>

#include "core_text.h"
#include "decimal_separator.h"
#include "join/join_page.h"
#include "page_events.h"
#include "page_scroll_area.h"
#include "path_browser.h"
#include "support/path_parts.h"
#include "ui_JoinPage.h"

namespace {

// Encode and Decode are a pair: the core gets a path in the bytes the file system uses, not always
// in UTF-8.
std::string Encode(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Decode(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The Join page's notices come from the core in English; the window shows
// them in the user's language.
const char* const kJoinCountNotices[] = {
    QT_TRANSLATE_NOOP("JoinPage", "Not a split file!"),
    QT_TRANSLATE_NOOP("JoinPage", "Only 1 file found!"),
};

QString JoinCountText(const std::string& label) {
  for (const char* notice : kJoinCountNotices) {
    // Only an exact match is translated; any other label, such as a plain count, is shown as it
    // came.
    if (label == notice) return JoinPage::tr(notice);
  }
  return QString::fromStdString(label);
}

// "a.0007 missing; 2 recovery pieces beside the set", each part in the
// user's language.
QString SetStateText(const std::string& line) {
  // Split here because CoreText matches whole lines: "a.0007 missing; 2 recovery pieces beside the
  // set" fits no single form for both notes, while each half has its own.
  QStringList parts = QString::fromStdString(line).split("; ", Qt::SkipEmptyParts);
  for (QString& part : parts) part = CoreText(part);
  return parts.join("; ");
}

}  // namespace

JoinPage::JoinPage(TMainFormState& state, PathBrowser& browser, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::JoinPage>()), state_(state), browser_(browser) {
  setObjectName("JoinPage");
  auto* content = new QWidget;
  ui_->setupUi(content);
  scroll_ = new PageScrollArea(content, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scroll_);
  // The buddies must be set before NameControlsForScreenReaders runs, which takes each field's
  // accessible name from the label that points to it.
  ui_->Label10->setBuddy(ui_->JoinSourceEdit);
  ui_->Label15->setBuddy(ui_->JoinTargetEdit);
  ui_->Label16->setBuddy(ui_->JoinBufSizeEdit);
  NameControlsForScreenReaders();
  ConnectHandlers();
  WatchControls(this);
}

// Defined here, where Ui::JoinPage is a complete type, as unique_ptr needs to delete it.
JoinPage::~JoinPage() = default;

QLineEdit* JoinPage::BufferEdit() const { return ui_->JoinBufSizeEdit; }

void JoinPage::ConnectHandlers() {
  // This connection is kept so that DetachHandlers can cut it alone; the others stay.
  join_source_edit_change_ =
      connect(ui_->JoinSourceEdit, &QLineEdit::textChanged, this, &JoinPage::JoinSourceEditChange);
  connect(ui_->BrowseJoinSourceButton, &QPushButton::clicked, this, &JoinPage::BrowseJoinSourceButtonClick);
  connect(ui_->JoinTargetEdit, &QLineEdit::textChanged, this, &JoinPage::JoinTargetEditChange);
  connect(ui_->BrowseJoinTargetButton, &QPushButton::clicked, this, &JoinPage::BrowseJoinTargetButtonClick);
  connect(ui_->JoinButton, &QPushButton::clicked, this, &JoinPage::JoinRequested);
  connect(ui_->VerifyButton, &QPushButton::clicked, this, &JoinPage::VerifyRequested);
}

void JoinPage::DetachHandlers() { disconnect(join_source_edit_change_); }

void JoinPage::NameControlsForScreenReaders() {
  for (QLabel* label : findChildren<QLabel*>()) {
    // The ampersand marks the shortcut key and would be part of the spoken name: "&Source" becomes
    // "Source". text() gives a copy, so the label keeps its shortcut.
    if (QWidget* buddy = label->buddy()) buddy->setAccessibleName(label->text().remove('&'));
  }
  ui_->BrowseJoinSourceButton->setAccessibleName(tr("Browse for the source file"));
  ui_->BrowseJoinTargetButton->setAccessibleName(tr("Browse for the output folder"));
}

void JoinPage::FormCreate() {
  ui_->JoinSourceEdit->setText("");
  ui_->JoinTargetEdit->setText("");
}

void JoinPage::JoinSourceEditChange() {
  state_.JoinSource = ui_->JoinSourceEdit->text();
  UpdateJoinInfo();
}

void JoinPage::BrowseJoinSourceButtonClick() {
  if (std::optional<QString> chosen = browser_.BrowseForFile(ui_->JoinSourceEdit)) ChooseJoinSource(*chosen);
}

void JoinPage::ChooseJoinSource(const QString& path) {
  // Setting a different text runs JoinSourceEditChange before this call returns, so the state
  // already holds the new source when the target is filled in.
  ui_->JoinSourceEdit->setText(path);
  // Only an empty target is filled, so a folder the user has entered survives a change of source.
  if (ui_->JoinTargetEdit->text().isEmpty()) {
    ui_->JoinTargetEdit->setText(Decode(partiva::FolderOfPath(Encode(ui_->JoinSourceEdit->text()))));
  }
}

// An emptied folder edit empties the target too, which disables Join: a run
// never writes into a folder that the page no longer shows.
void JoinPage::JoinTargetEditChange() {
  state_.JoinTarget = Decode(partiva::JoinTargetFromText(Encode(ui_->JoinTargetEdit->text())));
  UpdateJoinInfo();
}

void JoinPage::BrowseJoinTargetButtonClick() {
  if (std::optional<QString> chosen = browser_.BrowseForFolder(ui_->JoinTargetEdit)) {
    ui_->JoinTargetEdit->setText(*chosen);
  }
}

void JoinPage::UpdateJoinInfo() {
  partiva::JoinPageView view =
      partiva::ComputeJoinPage(Encode(state_.JoinSource), Encode(state_.JoinTarget), DecimalSeparator());
  // The file list and the set come from the same computation and are replaced together, so
  // Settings never pairs the files of one source with the set of another.
  state_.JoinFileList = std::move(view.files);
  join_set_ = std::move(view.set);
  ui_->Label12->setText(QString::fromStdString(view.size_label));
  ui_->Label14->setText(JoinCountText(view.count_label));
  ui_->JoinSetStateLabel->setText(SetStateText(view.state_line));
  // The core's verdict and the run flag must both allow it; an edit during a run recomputes the
  // page without enabling the button again.
  ui_->JoinButton->setEnabled(view.join_enabled && !run_in_progress_);
  ui_->JoinDisabledLabel->setText(CoreText(QString::fromStdString(view.disabled_reason)));
  ui_->JoinDisabledLabel->setVisible(!view.disabled_reason.empty());
  // Verify writes nothing, so it needs a set but no output folder.
  ui_->VerifyButton->setEnabled(!join_set_->pieces.empty() && !run_in_progress_);
}

void JoinPage::SetRunInProgress(bool running) {
  // Set before the update, which reads it to enable or disable both buttons.
  run_in_progress_ = running;
  UpdateJoinInfo();
}

partiva::JoinSettings JoinPage::Settings() const {
  partiva::JoinSettings settings;
  settings.source = Encode(state_.JoinSource);
  settings.target = Encode(state_.JoinTarget);
  settings.files = state_.JoinFileList;
  settings.set = join_set_;
  settings.from_disk = ui_->JoinFromDiskCheckBox->isChecked();
  return settings;
}

int64_t JoinPage::JoinSetBytes() const {
  int64_t total = 0;
  // Before the first update there may be no set; the total is then 0. Sizes are summed in 64 bits,
  // as a set can exceed 4 GB.
  if (join_set_) {
    for (const partiva::SetPiece& piece : join_set_->pieces) total += piece.size;
  }
  return total;
}

bool JoinPage::eventFilter(QObject* watched, QEvent* event) {
  // A true result ends the event here; otherwise it goes on to the base class.
  if (TakePageEvent(this, watched, event, ui_->JoinButton, [this](const QString& file) { ChooseJoinSource(file); }))
    return true;
  return QWidget::eventFilter(watched, event);
}

void JoinPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    ui_->retranslateUi(scroll_->widget());
    NameControlsForScreenReaders();
    // Follows retranslateUi because the computed labels are not in the form's own texts: they have
    // to be built again in the new language.
    UpdateJoinInfo();
  }
  QWidget::changeEvent(event);
}
