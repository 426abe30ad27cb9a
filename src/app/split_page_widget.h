// The Split page: the source, the piece size, the recovery data, the output
// folder and the buffer, with the labels the core computes from them. Split
// itself is the window's: the page asks for it.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "main_form_state.h"
#include "split/split_run.h"

class PageScrollArea;
class PathBrowser;
class QLineEdit;

namespace Ui {
class SplitPage;
}

class SplitPage : public QWidget {
  Q_OBJECT

 public:
  SplitPage(TMainFormState& state, PathBrowser& browser, QWidget* parent = nullptr);
  ~SplitPage() override;

  // The start values: empty edits (whose handlers clear the settings), no
  // recovery data, the nine presets with none chosen.
  void FormCreate();
  // Also the drop of a file on the page. An output folder already entered
  // is never replaced.
  void ChooseSplitSource(const QString& path);
  void UpdateSplitInfo();
  void FillTargetFromSource();
  // Split stays off while a run is in progress.
  void SetRunInProgress(bool running);
  // From here on, changes of SplitCombo and SplitEdit run nothing.
  void DetachHandlers();

  QLineEdit* BufferEdit() const;
  // What a split started now would do, the buffer aside.
  partiva::SplitSettings Settings() const;
  PageScrollArea* ScrollArea() const { return scroll_; }

 signals:
  void SplitRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ConnectHandlers();
  void NameControlsForScreenReaders();

  void SplitSourceEditChange();
  void BrowseSourceButtonClick();
  void SplitComboChange();
  void SplitEditChange();
  void SplitTargetEditChange();
  void BrowseTargetButtonClick();
  void RecoveryPiecesSpinChange();
  void Par2ShareSpinChange();

  // SplitPage.ui keeps the design's numbered names for its plain labels:
  //   Label1  "Source File", the buddy of SplitSourceEdit
  //   Label2  "Original File Size:"; Label3 beside it shows the source's size
  //   Label4  "Split Size", the buddy of the preset list
  //   Label6  "Custom Split Size (KB)", the buddy of the custom-size edit
  //   Label7  "Number of Files:"; Label8 beside it shows how many pieces the split makes
  //   Label5  "Output Folder", the buddy of SplitTargetEdit
  //   Label9  "Max Buffer Size (MB)", the buddy of the buffer-size edit
  std::unique_ptr<Ui::SplitPage> ui_;
  TMainFormState& state_;
  PathBrowser& browser_;
  PageScrollArea* scroll_;
  bool run_in_progress_ = false;
  QMetaObject::Connection split_combo_change_;
  QMetaObject::Connection split_edit_change_;
};
