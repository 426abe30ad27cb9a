/*
 * Keeps each value under its own key in an INI file through QSettings. Values never saved read
 * back as an empty folder or no size.
 */
#include "window_settings.h"

namespace {

const char kFolderGroup[] = "Folders/";
const char kWindowSizeKey[] = "Window/Size";

}  // namespace

WindowSettings::WindowSettings()
    : settings_(std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, "Partiva", "Partiva")) {}

WindowSettings::WindowSettings(const QString& file)
    : settings_(std::make_unique<QSettings>(file, QSettings::IniFormat)) {}

QString WindowSettings::LastFolder(const QString& edit_name) const {
  return settings_->value(kFolderGroup + edit_name).toString();
}

void WindowSettings::SetLastFolder(const QString& edit_name, const QString& folder) {
  // An empty folder does not overwrite the last one known.
  if (folder.isEmpty()) return;
  settings_->setValue(kFolderGroup + edit_name, folder);
}

std::optional<QSize> WindowSettings::WindowSize() const {
  QSize size = settings_->value(kWindowSizeKey).toSize();
  // A missing key gives the invalid size -1 x -1; 0 x 600 is valid but empty. Neither is returned.
  if (!size.isValid() || size.isEmpty()) return std::nullopt;
  return size;
}

void WindowSettings::SetWindowSize(QSize size) { settings_->setValue(kWindowSizeKey, size); }
