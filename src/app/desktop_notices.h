// What the window tells the desktop outside itself: the run's progress on the
// task bar or dock entry, and a notification when a run ends while the user
// looks elsewhere. Behind an interface, so tests (which have no session bus)
// record the calls instead.
#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <map>
#include <optional>

// What a notification offers besides its text: a button that runs run.
struct NoticeAction {
  QString label;
  std::function<void()> run;
};

class DesktopNotices {
 public:
  virtual ~DesktopNotices() = default;

  // The fraction done (0 to 1) on the program's task bar entry; nothing
  // takes the progress off.
  virtual void SetTaskbarProgress(std::optional<double> fraction) = 0;
  // A desktop notification, with its action when it has one.
  virtual void Notify(const QString& title, const QString& body, bool failure, std::optional<NoticeAction> action) = 0;
};

// Over the session's D-Bus: the task bar progress as the
// com.canonical.Unity.LauncherEntry signal "Update" that Plasma's task
// manager and GNOME's docks read, the notification through
// org.freedesktop.Notifications, whose ActionInvoked signal runs the
// action. Without a session bus both do nothing.
class DBusDesktopNotices : public QObject, public DesktopNotices {
  Q_OBJECT

 public:
  void SetTaskbarProgress(std::optional<double> fraction) override;
  void Notify(const QString& title, const QString& body, bool failure, std::optional<NoticeAction> action) override;

 private slots:
  void ActionInvoked(uint id, const QString& key);
  void NotificationClosed(uint id, uint reason);

 private:
  void Listen();

  std::optional<double> shown_;  // what the entry shows, to send only changes
  bool listening_ = false;
  // The actions of the notifications still shown, by the server's id.
  std::map<uint, std::function<void()>> actions_;
};
