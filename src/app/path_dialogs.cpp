#include "path_dialogs.h"

#include <QFileDialog>

#include "BrowseDr.h"

WindowPathDialogs::WindowPathDialogs(QWidget* owner) : owner_(owner) {}

std::optional<QString> WindowPathDialogs::ChooseFile(const QString& folder, const QString& file_name) {
  QFileDialog OpenDialog1(owner_, "Select File");
  OpenDialog1.setFileMode(QFileDialog::ExistingFile);
  OpenDialog1.setNameFilter("All files (*)");
  OpenDialog1.setSizeGripEnabled(true);
  if (!folder.isEmpty()) last_folder_ = folder;
  if (!last_folder_.isEmpty()) OpenDialog1.setDirectory(last_folder_);
  if (!file_name.isEmpty()) OpenDialog1.selectFile(file_name);
  if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  QString chosen = OpenDialog1.selectedFiles().constFirst();
  last_folder_ = OpenDialog1.directory().absolutePath();
  return chosen;
}

std::optional<QString> WindowPathDialogs::ChooseFolder(const QString& selection) {
  TdfsBrowseDirectoryDlg dfsBrowseDirectoryDlg1(owner_);
  dfsBrowseDirectoryDlg1.Selection = selection;
  if (!dfsBrowseDirectoryDlg1.Execute()) return std::nullopt;
  return dfsBrowseDirectoryDlg1.Selection;
}
