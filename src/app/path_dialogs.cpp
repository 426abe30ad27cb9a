/*
 * Asks the user through modal dialogs built afresh for each call, with owner_ as their parent. The
 * path choosers turn a cancel into an empty optional, so callers never see an empty string
 * standing for "nothing chosen". The two message boxes use buttons of their own and tell the
 * answer by comparing clickedButton() with the pointers addButton returned. Each call blocks in a
 * nested event loop until the user answers.
 */
#include "path_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include "BrowseDr.h"

WindowPathDialogs::WindowPathDialogs(QWidget* owner) : owner_(owner) {}

std::optional<QString> WindowPathDialogs::ChooseFile(const QString& folder, const QString& file_name) {
  QFileDialog OpenDialog1(owner_, QCoreApplication::translate("PathDialogs", "Select File"));
  OpenDialog1.setFileMode(QFileDialog::ExistingFile);
  OpenDialog1.setNameFilter(QCoreApplication::translate("PathDialogs", "All files (*)"));
  OpenDialog1.setSizeGripEnabled(true);
  // An empty folder leaves the dialog at its own default start.
  if (!folder.isEmpty()) OpenDialog1.setDirectory(folder);
  if (!file_name.isEmpty()) OpenDialog1.selectFile(file_name);
  if (OpenDialog1.exec() != QDialog::Accepted || OpenDialog1.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  return OpenDialog1.selectedFiles().constFirst();
}

std::optional<QString> WindowPathDialogs::ChooseNewFile(const QString& folder, const QString& file_name) {
  QFileDialog SaveDialog(owner_, QCoreApplication::translate("PathDialogs", "Save Log"));
  SaveDialog.setAcceptMode(QFileDialog::AcceptSave);
  SaveDialog.setFileMode(QFileDialog::AnyFile);
  SaveDialog.setNameFilter(QCoreApplication::translate("PathDialogs", "Text files (*.txt);;All files (*)"));
  SaveDialog.setSizeGripEnabled(true);
  if (!folder.isEmpty()) SaveDialog.setDirectory(folder);
  // Comes after setDirectory so that a bare name is proposed in that folder.
  SaveDialog.selectFile(file_name);
  if (SaveDialog.exec() != QDialog::Accepted || SaveDialog.selectedFiles().isEmpty()) return std::nullopt;
  return SaveDialog.selectedFiles().constFirst();
}

std::optional<QString> WindowPathDialogs::ChooseFolder(const QString& selection) {
  TdfsBrowseDirectoryDlg dfsBrowseDirectoryDlg1(owner_);
  // Selection carries the value both ways: the preselected folder going in, the chosen one coming
  // out after Execute succeeds.
  dfsBrowseDirectoryDlg1.Selection = selection;
  if (!dfsBrowseDirectoryDlg1.Execute()) return std::nullopt;
  return dfsBrowseDirectoryDlg1.Selection;
}

// Three answers need an optional: test has_value() first, since an empty result and false mean
// different things, cancel and start over.
std::optional<bool> WindowPathDialogs::AskResume(const QString& question, const QString& done) {
  QMessageBox box(QMessageBox::Question, "Partiva", question, QMessageBox::NoButton, owner_);
  QPushButton* resume =
      box.addButton(QCoreApplication::translate("PathDialogs", "Resume (%1 done)").arg(done), QMessageBox::AcceptRole);
  QPushButton* start_over =
      box.addButton(QCoreApplication::translate("PathDialogs", "Start over"), QMessageBox::DestructiveRole);
  // A button of our own, since the window carries no translation of Qt's own buttons.
  QPushButton* cancel = box.addButton(QCoreApplication::translate("PathDialogs", "Cancel"), QMessageBox::RejectRole);
  // Enter goes on with what was proved; starting over throws it away.
  box.setDefaultButton(resume);
  // Escape or closing the box counts as this button, so neither can discard kept work.
  box.setEscapeButton(cancel);
  box.exec();
  // With custom buttons the value of exec() is not a standard button code, so the clicked pointer
  // decides.
  if (box.clickedButton() == resume) return true;
  if (box.clickedButton() == start_over) return false;
  return std::nullopt;
}

bool WindowPathDialogs::ConfirmStopRun(const QString& question) {
  QMessageBox box(QMessageBox::Warning, "Partiva", question, QMessageBox::NoButton, owner_);
  QPushButton* stop =
      box.addButton(QCoreApplication::translate("PathDialogs", "Stop and Close"), QMessageBox::AcceptRole);
  QPushButton* keep =
      box.addButton(QCoreApplication::translate("PathDialogs", "Keep Running"), QMessageBox::RejectRole);
  // Enter or Escape keep the run: stopping it takes a deliberate choice.
  box.setDefaultButton(keep);
  box.setEscapeButton(keep);
  box.exec();
  // Only an explicit press of Stop gives true.
  return box.clickedButton() == stop;
}
