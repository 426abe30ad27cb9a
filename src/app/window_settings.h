// What the window keeps between starts: the folder each Browse button last
// opened and the window's size. Nothing else: every start still begins with
// the pages' start values.
#pragma once

#include <QSettings>
#include <QSize>
#include <QString>
#include <memory>
#include <optional>

class WindowSettings {
 public:
  // The user's own settings file.
  WindowSettings();
  // An INI file of the caller's (tests use a temporary one).
  explicit WindowSettings(const QString& file);

  // The folder that the Browse button beside the named edit last opened.
  QString LastFolder(const QString& edit_name) const;
  void SetLastFolder(const QString& edit_name, const QString& folder);

  std::optional<QSize> WindowSize() const;
  void SetWindowSize(QSize size);

 private:
  std::unique_ptr<QSettings> settings_;
};
