// The Browse buttons' side of the dialogs: each button's dialog opens where
// its edit points, or where that button was last used.
#pragma once

#include <QString>
#include <memory>
#include <optional>

#include "path_dialogs.h"

class QLineEdit;
class QWidget;
class WindowSettings;

class PathBrowser {
 public:
  PathBrowser(WindowSettings& settings, std::unique_ptr<PathDialogs> dialogs);

  // The file dialog opened on the folder and name of the edit's path, or,
  // for an empty edit, in the folder this edit's Browse button last opened.
  std::optional<QString> BrowseForFile(const QLineEdit* edit);
  std::optional<QString> BrowseForFolder(const QLineEdit* edit);
  // A new file to write what the control shows, proposed as file_name in
  // the folder last chosen for it.
  std::optional<QString> BrowseForNewFile(const QWidget* shown, const QString& file_name);

  PathDialogs& Dialogs() { return *dialogs_; }
  void SetDialogs(std::unique_ptr<PathDialogs> dialogs) { dialogs_ = std::move(dialogs); }

 private:
  WindowSettings& settings_;
  std::unique_ptr<PathDialogs> dialogs_;
};
