// The Join page: one piece of a set, the set the core finds for it, the
// output folder and the buffer. Join and Verify are the window's runs: the
// page asks for them.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>
#include <optional>

#include "join/join_run.h"
#include "main_form_state.h"
#include "set/piece_set.h"

class PageScrollArea;
class PathBrowser;
class QLineEdit;

namespace Ui {
class JoinPage;
}

class JoinPage : public QWidget {
  Q_OBJECT

 public:
  JoinPage(TMainFormState& state, PathBrowser& browser, QWidget* parent = nullptr);
  ~JoinPage() override;

  // The start values: both edits empty, their handlers run.
  void FormCreate();
  // Also the drop of a file on the page.
  void ChooseJoinSource(const QString& path);
  void UpdateJoinInfo();
  // Join and Verify stay off while a run is in progress.
  void SetRunInProgress(bool running);
  // From here on, changes of JoinSourceEdit run nothing.
  void DetachHandlers();

  QLineEdit* BufferEdit() const;
  // What a join started now would do, the buffer aside.
  partiva::JoinSettings Settings() const;
  // The bytes of the pieces found, which a join copies and a verify reads.
  int64_t JoinSetBytes() const;
  PageScrollArea* ScrollArea() const { return scroll_; }

 signals:
  void JoinRequested();
  void VerifyRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ConnectHandlers();
  void NameControlsForScreenReaders();

  void JoinSourceEditChange();
  void BrowseJoinSourceButtonClick();
  void JoinTargetEditChange();
  void BrowseJoinTargetButtonClick();

  // JoinPage.ui keeps the design's numbered names for its plain labels:
  //   Label10  "Source Files", the buddy of JoinSourceEdit
  //   Label11  "Original File Size:"; Label12 beside it shows the joined file's size
  //   Label13  "Number of Files:"; Label14 beside it shows how many pieces the set has
  //   Label15  "Output Folder", the buddy of JoinTargetEdit
  //   Label16  "Max Buffer Size (MB)", the buddy of the buffer-size edit
  std::unique_ptr<Ui::JoinPage> ui_;
  TMainFormState& state_;
  PathBrowser& browser_;
  PageScrollArea* scroll_;
  bool run_in_progress_ = false;
  // The set behind JoinFileList, for the join's checks against its lists.
  std::optional<partiva::PieceSet> join_set_;
  QMetaObject::Connection join_source_edit_change_;
};
