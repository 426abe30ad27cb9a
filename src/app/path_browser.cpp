/*
 * Opens a path dialog for a control and remembers, under the control's object name, the folder the
 * user ended in. The start comes from the edit's text if it has any, otherwise from that memory. A
 * cancelled dialog returns nothing and leaves the memory as it was.
 */
#include "path_browser.h"

#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include "support/path_parts.h"
#include "window_settings.h"

namespace {

// The path helpers work on bytes in the file system's encoding, so paths are converted on the way
// in and back by Decode.
std::string Encode(const QString& path) { return QFile::encodeName(path).toStdString(); }

QString Decode(const std::string& path) { return QFile::decodeName(QByteArray::fromStdString(path)); }

}  // namespace

PathBrowser::PathBrowser(WindowSettings& settings, std::unique_ptr<PathDialogs> dialogs)
    : settings_(settings), dialogs_(std::move(dialogs)) {}

std::optional<QString> PathBrowser::BrowseForFile(const QLineEdit* edit) {
  QString folder, file_name;
  if (!edit->text().isEmpty()) {
    std::string path = Encode(edit->text());
    folder = Decode(partiva::FolderOfPath(path));
    file_name = Decode(partiva::ExtractFileName(path));
  } else {
    folder = settings_.LastFolder(edit->objectName());
  }
  std::optional<QString> chosen = dialogs_->ChooseFile(folder, file_name);
  // Choosing /data/in/a.bin stores /data/in.
  if (chosen) settings_.SetLastFolder(edit->objectName(), QFileInfo(*chosen).absolutePath());
  return chosen;
}

std::optional<QString> PathBrowser::BrowseForFolder(const QLineEdit* edit) {
  QString selection = edit->text().isEmpty() ? settings_.LastFolder(edit->objectName()) : edit->text();
  std::optional<QString> chosen = dialogs_->ChooseFolder(selection);
  // Here the choice is itself the folder, so it is stored whole.
  if (chosen) settings_.SetLastFolder(edit->objectName(), *chosen);
  return chosen;
}

std::optional<QString> PathBrowser::BrowseForNewFile(const QWidget* shown, const QString& file_name) {
  std::optional<QString> chosen = dialogs_->ChooseNewFile(settings_.LastFolder(shown->objectName()), file_name);
  if (chosen) settings_.SetLastFolder(shown->objectName(), QFileInfo(*chosen).absolutePath());
  return chosen;
}
