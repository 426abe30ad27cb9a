// The window's questions to the user: the two dialogs of the Browse buttons,
// where to save the log, and whether to stop a run when the window is
// closed. Behind an interface so that tests can answer them with a script
// instead of a person.
#pragma once

#include <QString>
#include <optional>

class QWidget;

class PathDialogs {
 public:
  virtual ~PathDialogs() = default;

  // Asks for an existing file, starting in folder with file_name filled in
  // (either may be empty). Gives the chosen path, or nothing when cancelled.
  virtual std::optional<QString> ChooseFile(const QString& folder, const QString& file_name) = 0;

  // Asks for a file to write, starting in folder (may be empty) with
  // file_name proposed. Gives the chosen path, or nothing when cancelled.
  virtual std::optional<QString> ChooseNewFile(const QString& folder, const QString& file_name) = 0;

  // Asks for a folder, preselecting selection when it is not empty. Gives
  // the chosen folder, or nothing when cancelled.
  virtual std::optional<QString> ChooseFolder(const QString& selection) = 0;

  // Asks question (whether to stop the run in progress and close); true
  // for yes.
  virtual bool ConfirmStopRun(const QString& question) = 0;

  // Asks question (what an interrupted run kept for a resume, done of it):
  // true to resume it, false to start over, nothing to start neither.
  virtual std::optional<bool> AskResume(const QString& question, const QString& done) = 0;
};

// The real dialogs: a file-open dialog "Select File" and the folder dialog.
class WindowPathDialogs : public PathDialogs {
 public:
  explicit WindowPathDialogs(QWidget* owner);

  std::optional<QString> ChooseFile(const QString& folder, const QString& file_name) override;
  std::optional<QString> ChooseNewFile(const QString& folder, const QString& file_name) override;
  std::optional<QString> ChooseFolder(const QString& selection) override;
  bool ConfirmStopRun(const QString& question) override;
  std::optional<bool> AskResume(const QString& question, const QString& done) override;

 private:
  QWidget* owner_;
};
