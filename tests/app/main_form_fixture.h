// A fresh main window per test, shown under the offscreen platform, with its
// dialogs answered from a script, readme.txt read from the test's own folder,
// its settings in a temporary file and the desktop's task bar and
// notifications recorded.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "MainFormUnit.h"
#include "desktop_notices.h"
#include "path_dialogs.h"
#include "testkit/temp_dir.h"
#include "window_settings.h"

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace partiva::gui_test {

// Answers the Browse buttons' and Save log's dialogs from queued replies (nothing = the
// user cancelled) and records what each dialog was opened with.
class ScriptedDialogs : public PathDialogs {
 public:
  std::optional<QString> ChooseFile(const QString& folder, const QString& file_name) override {
    file_requests.emplace_back(folder, file_name);
    return Next(file_replies);
  }
  std::optional<QString> ChooseNewFile(const QString& folder, const QString& file_name) override {
    new_file_requests.emplace_back(folder, file_name);
    return Next(new_file_replies);
  }
  std::optional<QString> ChooseFolder(const QString& selection) override {
    folder_requests.push_back(selection);
    return Next(folder_replies);
  }
  // Closing during a run: yes (stop and close) unless a reply is queued.
  bool ConfirmStopRun(const QString& question) override {
    stop_questions.push_back(question);
    if (stop_replies.empty()) return true;
    bool reply = stop_replies.front();
    stop_replies.pop_front();
    return reply;
  }

  // An interrupted split's kept work: start over unless a reply is queued.
  std::optional<bool> AskResume(const QString& question, const QString& done) override {
    resume_questions.emplace_back(question, done);
    if (resume_replies.empty()) return false;
    std::optional<bool> reply = resume_replies.front();
    resume_replies.pop_front();
    return reply;
  }

  std::deque<std::optional<bool>> resume_replies;
  std::vector<std::pair<QString, QString>> resume_questions;
  std::deque<std::optional<QString>> file_replies;
  std::deque<std::optional<QString>> folder_replies;
  std::deque<std::optional<QString>> new_file_replies;
  std::vector<std::pair<QString, QString>> new_file_requests;
  std::vector<std::pair<QString, QString>> file_requests;
  std::vector<QString> folder_requests;
  std::deque<bool> stop_replies;
  std::vector<QString> stop_questions;

 private:
  static std::optional<QString> Next(std::deque<std::optional<QString>>& replies) {
    if (replies.empty()) return std::nullopt;
    // Taken apart from the optional: copying an optional<QString> makes
    // GCC 12 warn of an uninitialised member (-Wmaybe-uninitialized).
    const bool given = replies.front().has_value();
    QString reply = given ? *replies.front() : QString();
    replies.pop_front();
    if (!given) return std::nullopt;
    return reply;
  }
};

// Records what the window tells the desktop, which tests have no bus for.
class RecordingNotices : public DesktopNotices {
 public:
  void SetTaskbarProgress(std::optional<double> fraction) override { taskbar.push_back(fraction); }
  void Notify(const QString& title, const QString& body, bool failure, std::optional<NoticeAction> action) override {
    notifications.push_back({title, body, failure, std::move(action)});
  }

  struct Notice {
    QString title;
    QString body;
    bool failure;
    std::optional<NoticeAction> action;
  };
  std::vector<std::optional<double>> taskbar;
  std::vector<Notice> notifications;
};

inline QString Q(const std::string& text) { return QString::fromStdString(text); }

// A label's number as the user's locale writes it ("2.9" -> "2,9").
inline QString Localised(QString text) { return text.replace('.', QLocale::system().decimalPoint()); }

class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override { OpenForm(); }

  // A new window over the same settings file.
  void OpenForm() {
    form = std::make_unique<TMainForm>(nullptr, std::make_unique<WindowSettings>(SettingsFile()));
    auto scripted = std::make_unique<ScriptedDialogs>();
    dialogs = scripted.get();
    form->SetPathDialogs(std::move(scripted));
    auto recording = std::make_unique<RecordingNotices>();
    notices = recording.get();
    form->SetDesktopNotices(std::move(recording));
    form->SetReadMeFolder(Q(dir.Path()));
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
  }

  // Apart from the test's files, so that no test finds it among them.
  QString SettingsFile() const { return Q(settings_dir.File("partiva.ini")); }

  void TearDown() override {
    form->close();
    form.reset();
  }

  template <class Widget>
  Widget* Find(const char* name) {
    Widget* widget = form->findChild<Widget*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
  QLabel* Label(const char* name) { return Find<QLabel>(name); }
  QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
  QToolButton* Tool(const char* name) { return Find<QToolButton>(name); }
  QComboBox* Combo() { return Find<QComboBox>("SplitCombo"); }
  QStackedWidget* Notebook() { return Find<QStackedWidget>("Notebook1"); }
  QPlainTextEdit* Log() { return Find<QPlainTextEdit>("Memo1"); }
  const TMainFormState& State() const { return form->State(); }

  // Fills the Split page for a split that stays busy long enough to be
  // stopped (1 MB blocks of a 256 MB sparse source in the test's folder) and
  // gives the source's path.
  std::string PrepareLongSplit() {
    const std::string source = dir.File("big.bin");
    testkit::MakeSparseFile(source, 256 * 1048576LL);
    Type(Edit("SplitSourceEdit"), Q(source));
    Type(Edit("SplitTargetEdit"), Q(dir.Path()));
    Type(Edit("SplitBufSizeEdit"), "1");
    EXPECT_TRUE(Button("SplitButton")->isEnabled());
    return source;
  }

  // Replaces the text of an edit or a spin box the way a user does: select
  // all, delete, type.
  template <typename Field>
  void Type(Field* edit, const QString& text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClicks(edit, text);
  }

  // A file dragged from a file manager and dropped on target.
  bool DropFile(QWidget* target, const std::string& path) {
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QString::fromStdString(path))});
    QDragEnterEvent enter(QPoint(20, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) return false;
    QDropEvent drop(QPointF(20, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    return drop.isAccepted();
  }

  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  QStringList LogLines() { return Log()->toPlainText().split('\n'); }

  // Waits for the run started by the last click to end.
  bool WaitForRun(int timeout_ms = 60000) {
    return QTest::qWaitFor([this] { return !form->RunInProgress(); }, timeout_ms);
  }

  // Once the next modal box is up, gives it to check and then closes it.
  void OnNextModal(std::function<void(QWidget*)> check) {
    auto* timer = new QTimer(form.get());
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, [timer, check] {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal) return;
      timer->stop();
      timer->deleteLater();
      check(modal);
      modal->close();
    });
    timer->start();
  }

  testkit::TempDir settings_dir;
  testkit::TempDir dir;
  std::unique_ptr<TMainForm> form;
  ScriptedDialogs* dialogs = nullptr;
  RecordingNotices* notices = nullptr;
};

}  // namespace partiva::gui_test
