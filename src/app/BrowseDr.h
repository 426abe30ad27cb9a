// The output-folder dialog of both pages: a folder picker with a title, a
// caption and a preselected folder, confirmed or cancelled.
#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

class TdfsBrowseDirectoryDlg {
  Q_DECLARE_TR_FUNCTIONS(TdfsBrowseDirectoryDlg)

 public:
  explicit TdfsBrowseDirectoryDlg(QWidget* owner);

  QString Title = "Partiva";
  QString Caption;  // "Select Output Folder" in the user's language
  // In: the folder preselected when the dialog opens (ignored when empty).
  // Out: the folder the user confirmed.
  QString Selection;

  // Shows the dialog modally; true when the user confirmed a folder.
  bool Execute();

 private:
  QWidget* owner_;
};
