/*
 * Runs a modal folder picker that starts from Selection and overwrites it only when the user
 * confirms, so a cancel leaves it as it was.
 */
#include "BrowseDr.h"

#include <QFileDialog>
#include <QFileInfo>

TdfsBrowseDirectoryDlg::TdfsBrowseDirectoryDlg(QWidget* owner) : Caption(tr("Select Output Folder")), owner_(owner) {}

bool TdfsBrowseDirectoryDlg::Execute() {
  QFileDialog dialog(owner_, Title);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // The caption stands where the dialog names what is asked for.
  dialog.setLabelText(QFileDialog::LookIn, Caption);
  if (!Selection.isEmpty()) {
    QFileInfo selected(Selection);
    if (selected.isDir()) {
      dialog.setDirectory(selected.absoluteFilePath());
    } else {
      // With /a/b, where b is missing or a plain file, the dialog opens in /a.
      dialog.setDirectory(selected.absolutePath());
    }
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return false;
  Selection = dialog.selectedFiles().constFirst();
  return true;
}
