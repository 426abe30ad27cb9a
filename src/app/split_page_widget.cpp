/*
 * Keeps the form in step with the split settings. A change to the source, the size or the output
 * folder runs a handler that stores the new value in the shared state_, then UpdateSplitInfo
 * recomputes the labels, the preset row and the Split button from it. The recovery and PAR2
 * amounts and the check boxes have no copy in state_; they are read from their controls. Settings
 * gathers both kinds for a run. The constructor connects the handlers, so the texts FormCreate
 * sets already pass through them.
 */
#include "split_page_widget.h"

#include <QEvent>
#include <QFile>
#include <QKeyEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <cstring>
#include <filesystem>

#include "core_text.h"
#include "decimal_separator.h"
#include "page_events.h"
#include "page_scroll_area.h"
#include "par2/par2_step.h"
#include "path_browser.h"
#include "recovery/recovery_layout.h"
#include "split/split_page.h"
#include "split/split_presets.h"
#include "support/file_checksum.h"
#include "support/path_parts.h"
#include "ui_SplitPage.h"

namespace {

// Paths are QString in the window and bytes in the file system's encoding in the core; Encode and
// Decode are the only crossings here.
std::string Encode(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Decode(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

// The core chooses the words of the recovery count, the window their language.
const char* const kRecoveryCountPatterns[] = {
    QT_TRANSLATE_NOOP("SplitPage", "none"),
    QT_TRANSLATE_NOOP("SplitPage", "= %1 piece"),
    QT_TRANSLATE_NOOP("SplitPage", "= %1 pieces"),
};

// Finds the core's pattern in the table by its text, because tr needs the literal that was marked
// for translation. With a count of 3, "= %1 pieces" becomes "= 3 pieces". "none" has no %1, and
// calling arg on it would log a warning. A pattern that is not in the table is shown untranslated.
QString RecoveryCountText(int64_t count) {
  const char* pattern = partiva::RecoveryCountPattern(count);
  for (const char* known : kRecoveryCountPatterns) {
    if (std::strcmp(pattern, known) != 0) continue;
    QString text = SplitPage::tr(known);
    return text.contains("%1") ? text.arg(count) : text;
  }
  return QString::fromUtf8(pattern);
}

// The PAR2 recovery data a split would write: "none" or "= 24.4 MB".
QString Par2AmountText(int64_t bytes) {
  if (bytes <= 0) return SplitPage::tr("none");
  return "= " + QString::fromStdString(partiva::SplitSizeLabel(bytes, DecimalSeparator()));
}

}  // namespace

SplitPage::SplitPage(TMainFormState& state, PathBrowser& browser, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::SplitPage>()), state_(state), browser_(browser) {
  setObjectName("SplitPage");
  auto* content = new QWidget;
  ui_->setupUi(content);
  scroll_ = new PageScrollArea(content, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scroll_);
  ui_->RecoveryPiecesSpin->setRange(0, partiva::kMaxRecoveryPieces);
  ui_->Par2ShareSpin->setRange(0, partiva::kMaxPar2Percent);
  const std::pair<QLabel*, QWidget*> buddies[] = {
      {ui_->Label1, ui_->SplitSourceEdit},
      {ui_->Label4, ui_->SplitCombo},
      {ui_->Label6, ui_->SplitEdit},
      {ui_->RecoveryPiecesLabel, ui_->RecoveryPiecesSpin},
      {ui_->Par2ShareLabel, ui_->Par2ShareSpin},
      {ui_->Label5, ui_->SplitTargetEdit},
      {ui_->Label9, ui_->SplitBufSizeEdit},
  };
  for (auto [label, control] : buddies) label->setBuddy(control);
  // Needs the buddies set just above, since each control takes its name from the label that points
  // to it.
  NameControlsForScreenReaders();
  ConnectHandlers();
  WatchControls(this);
}

// Defined here, where Ui::SplitPage is a complete type; the header only declares it, and
// unique_ptr cannot delete an incomplete type.
SplitPage::~SplitPage() = default;

QLineEdit* SplitPage::BufferEdit() const { return ui_->SplitBufSizeEdit; }

void SplitPage::ConnectHandlers() {
  connect(ui_->SplitSourceEdit, &QLineEdit::textChanged, this, &SplitPage::SplitSourceEditChange);
  connect(ui_->BrowseSourceButton, &QPushButton::clicked, this, &SplitPage::BrowseSourceButtonClick);
  // activated is the user's choice only; a selection made from code runs nothing.
  split_combo_change_ = connect(ui_->SplitCombo, &QComboBox::activated, this, &SplitPage::SplitComboChange);
  split_edit_change_ = connect(ui_->SplitEdit, &QLineEdit::textChanged, this, &SplitPage::SplitEditChange);
  connect(ui_->SplitTargetEdit, &QLineEdit::textChanged, this, &SplitPage::SplitTargetEditChange);
  connect(ui_->BrowseTargetButton, &QPushButton::clicked, this, &SplitPage::BrowseTargetButtonClick);
  connect(ui_->RecoveryPiecesSpin, &QSpinBox::valueChanged, this, &SplitPage::RecoveryPiecesSpinChange);
  connect(ui_->Par2ShareSpin, &QSpinBox::valueChanged, this, &SplitPage::Par2ShareSpinChange);
  connect(ui_->SplitButton, &QPushButton::clicked, this, &SplitPage::SplitRequested);
}

// Cuts only the two connections kept by ConnectHandlers. The source, the output folder and the
// spin boxes still update the page.
void SplitPage::DetachHandlers() {
  disconnect(split_combo_change_);
  disconnect(split_edit_change_);
}

// Screen readers name an edit by its caption and a button by what it does:
// two buttons read "Browse".
void SplitPage::NameControlsForScreenReaders() {
  // The & only marks the shortcut letter: "Split &Size" would be named "Split Size".
  for (QLabel* label : findChildren<QLabel*>()) {
    if (QWidget* buddy = label->buddy()) buddy->setAccessibleName(label->text().remove('&'));
  }
  ui_->BrowseSourceButton->setAccessibleName(tr("Browse for the source file"));
  ui_->BrowseTargetButton->setAccessibleName(tr("Browse for the output folder"));
}

// Setting the edits' texts runs their change handlers, which leaves the
// settings at their empty values; the order matters.
void SplitPage::FormCreate() {
  ui_->SplitSourceEdit->setText("");
  ui_->SplitTargetEdit->setText("");
  // Cleared after the source, whose handler writes a proposed size into this edit.
  ui_->SplitEdit->setText("");
  // Recovery pieces and PAR2 files cost disk space and time: every start
  // asks afresh.
  ui_->RecoveryPiecesSpin->setValue(0);
  ui_->Par2ShareSpin->setValue(0);
  ui_->SplitCombo->clear();
  // Rows are added in the order of SplitSizePresets, because SplitComboChange uses the row number
  // as the index into that table.
  for (const partiva::SplitSizePreset& preset : partiva::SplitSizePresets) {
    ui_->SplitCombo->addItem(QString::fromUtf8(preset.label.data(), qsizetype(preset.label.size())));
  }
  ui_->SplitCombo->setCurrentIndex(-1);  // adding to an empty list selects its first item
}

void SplitPage::SplitSourceEditChange() {
  state_.SplitSource = ui_->SplitSourceEdit->text();
  state_.SourceSize = partiva::GetFileSize64(Encode(state_.SplitSource));
  state_.SplitSize = partiva::DefaultSplitSize(state_.SourceSize);
  FillTargetFromSource();
  UpdateSplitInfo();
  // The proposed size shows in whole KB; the exact byte count stays.
  QSignalBlocker detach_split_edit(ui_->SplitEdit);
  // With signals on, this would run SplitEditChange, which would parse the shortened text back
  // into SplitSize.
  ui_->SplitEdit->setText(QString::fromStdString(partiva::SplitKbText(state_.SplitSize)));
}

// A typed path that names a file fills an empty output folder as Browse
// does: the pieces go beside the file unless the user says otherwise.
void SplitPage::FillTargetFromSource() {
  // Once filled, the folder stays as it is when the source later changes to a file elsewhere.
  if (!ui_->SplitTargetEdit->text().isEmpty()) return;
  const std::string path = Encode(state_.SplitSource);
  std::error_code error;
  // The overload with an error code returns false for a path that cannot be examined, where the
  // other one would throw in the middle of typing.
  if (path.empty() || !std::filesystem::is_regular_file(path, error)) return;
  ui_->SplitTargetEdit->setText(Decode(partiva::FolderOfPath(path)));
}

void SplitPage::BrowseSourceButtonClick() {
  if (std::optional<QString> chosen = browser_.BrowseForFile(ui_->SplitSourceEdit)) ChooseSplitSource(*chosen);
}

// If the text differs, setText runs SplitSourceEditChange before it returns, and that may already
// have filled the folder. The check here covers the other cases: a path that is not a regular
// file, or the same path chosen again after the folder was emptied, when textChanged is not
// emitted.
void SplitPage::ChooseSplitSource(const QString& path) {
  ui_->SplitSourceEdit->setText(path);
  if (ui_->SplitTargetEdit->text().isEmpty()) {
    ui_->SplitTargetEdit->setText(Decode(partiva::FolderOfPath(Encode(path))));
  }
}

// Takes the exact byte count from the preset table and shows it as KB. The edit's signals are
// blocked so that this text is not read back as a custom size. Row -1, no selection, leaves the
// settings alone.
void SplitPage::SplitComboChange() {
  QSignalBlocker detach_combo(ui_->SplitCombo);
  QSignalBlocker detach_split_edit(ui_->SplitEdit);
  int row = ui_->SplitCombo->currentIndex();
  if (row < 0 || row >= int(partiva::SplitSizePresets.size())) return;
  state_.SplitSize = partiva::SplitSizePresets[size_t(row)].bytes;
  ui_->SplitEdit->setText(QString::fromStdString(partiva::SplitKbText(state_.SplitSize)));
  UpdateSplitInfo();
}

// The typed text itself is left untouched, so the cursor does not jump; only the size in bytes and
// what depends on it change.
void SplitPage::SplitEditChange() {
  state_.SplitSize = partiva::CustomSplitSize(ui_->SplitEdit->text().toStdString());
  QSignalBlocker detach_combo(ui_->SplitCombo);
  UpdateSplitInfo();
}

void SplitPage::SplitTargetEditChange() {
  state_.SplitTarget = ui_->SplitTargetEdit->text();
  UpdateSplitInfo();
}

void SplitPage::BrowseTargetButtonClick() {
  if (std::optional<QString> chosen = browser_.BrowseForFolder(ui_->SplitTargetEdit)) {
    ui_->SplitTargetEdit->setText(*chosen);
  }
  UpdateSplitInfo();
}

// Nothing to store: UpdateSplitInfo and Settings read the spin boxes directly.
void SplitPage::RecoveryPiecesSpinChange() { UpdateSplitInfo(); }

void SplitPage::Par2ShareSpinChange() { UpdateSplitInfo(); }

// Changes no setting, so it can be called whenever something it shows may have changed. It must
// run after state_ has been updated, since it reads the source size, the split size and the folder
// from there and not from the edits. Selecting the preset row does not start SplitComboChange,
// which listens to activated only.
void SplitPage::UpdateSplitInfo() {
  partiva::SplitPageView view =
      partiva::ComputeSplitPage(state_.SourceSize, state_.SplitSize, Encode(state_.SplitTarget), DecimalSeparator());
  ui_->Label3->setText(QString::fromStdString(view.size_label));
  ui_->SplitCombo->setCurrentIndex(view.preset_index);
  ui_->Label8->setText(CoreText(QString::fromStdString(view.count_label)));
  ui_->SplitButton->setEnabled(view.split_enabled && !run_in_progress_);
  // A run in progress says so itself; the line is for what the user can mend.
  ui_->SplitDisabledLabel->setText(CoreText(QString::fromStdString(view.disabled_reason)));
  ui_->SplitDisabledLabel->setVisible(!view.disabled_reason.empty());
  const int32_t recovery_pieces = ui_->RecoveryPiecesSpin->value();
  ui_->RecoveryCountLabel->setText(
      RecoveryCountText(partiva::SplitRecoveryPieceCount(state_.SourceSize, state_.SplitSize, recovery_pieces)));
  const int64_t par2_bytes =
      partiva::SplitPar2RecoveryBytes(state_.SourceSize, state_.SplitSize, ui_->Par2ShareSpin->value());
  ui_->Par2AmountLabel->setText(Par2AmountText(par2_bytes));
}

// The flag is kept rather than the button switched off directly, because edits made during the run
// call UpdateSplitInfo, which would otherwise enable the button again.
void SplitPage::SetRunInProgress(bool running) {
  run_in_progress_ = running;
  UpdateSplitInfo();
}

// The size comes from state_ and not from the edit, whose KB text may stand for a different number
// of bytes.
partiva::SplitSettings SplitPage::Settings() const {
  partiva::SplitSettings settings;
  settings.source = Encode(state_.SplitSource);
  settings.target = Encode(state_.SplitTarget);
  settings.split_size = state_.SplitSize;
  settings.write_sfv = ui_->SfvCheckBox->isChecked();
  settings.from_disk = ui_->SplitFromDiskCheckBox->isChecked();
  settings.recovery_pieces = ui_->RecoveryPiecesSpin->value();
  settings.par2_percent = ui_->Par2ShareSpin->value();
  return settings;
}

// True ends the event here; what TakePageEvent does not take goes on to the base class.
bool SplitPage::eventFilter(QObject* watched, QEvent* event) {
  if (TakePageEvent(this, watched, event, ui_->SplitButton, [this](const QString& file) { ChooseSplitSource(file); }))
    return true;
  return QWidget::eventFilter(watched, event);
}

void SplitPage::changeEvent(QEvent* event) {
  if (event->type() == QEvent::LanguageChange) {
    // Takes the widget that setupUi filled, not the page. It puts the form's own texts back, so
    // the accessible names, which are copied from the labels, and the computed labels have to be
    // renewed after it.
    ui_->retranslateUi(scroll_->widget());
    NameControlsForScreenReaders();
    UpdateSplitInfo();
  }
  QWidget::changeEvent(event);
}
