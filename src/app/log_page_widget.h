// The Log page: the message bar over the log, the progress bar and line,
// Repair and Cancel, and the log's own Save log… action.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

class MessageBar;
class PathBrowser;
class QAction;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace Ui {
class LogPage;
}

class LogPage : public QWidget {
  Q_OBJECT

 public:
  LogPage(PathBrowser& browser, QWidget* parent = nullptr);
  ~LogPage() override;

  QPlainTextEdit* Log() const;
  QProgressBar* Progress() const;
  QLabel* ProgressText() const;
  MessageBar* Bar() const { return message_bar_; }
  QPushButton* CancelButton() const;
  QPushButton* RepairButton() const;

  // Writes the log as shown, in UTF-8, to a file the user chooses.
  void SaveLog();

 signals:
  // A file dropped on the page: opened as one given at start.
  void FileDropped(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void BuildLog();
  void AddSaveAction();
  void ShowLogMenu(const QPoint& position);
  void NameControlsForScreenReaders();

  // LogPage.ui keeps the design's numbered names: Memo1 is the run's log,
  // read-only, and ProgressBar1 the bar of the run's current phase.
  std::unique_ptr<Ui::LogPage> ui_;
  PathBrowser& browser_;
  MessageBar* message_bar_ = nullptr;
  QAction* save_action_ = nullptr;
};
