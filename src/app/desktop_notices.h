// What the window tells the desktop outside itself: the run's progress on the
// task bar or dock entry, and a notification when a run ends while the user
// looks elsewhere. Behind an interface, so tests (which have no session bus)
// record the calls instead.
#pragma once

#include <QString>
#include <optional>

class DesktopNotices {
 public:
  virtual ~DesktopNotices() = default;

  // The fraction done (0 to 1) on the program's task bar entry; nothing
  // takes the progress off.
  virtual void SetTaskbarProgress(std::optional<double> fraction) = 0;
  // A desktop notification.
  virtual void Notify(const QString& title, const QString& body, bool failure) = 0;
};

// Over the session's D-Bus: the task bar progress as the
// com.canonical.Unity.LauncherEntry signal "Update" that Plasma's task
// manager and GNOME's docks read, the notification through
// org.freedesktop.Notifications. Without a session bus both do nothing.
class DBusDesktopNotices : public DesktopNotices {
 public:
  void SetTaskbarProgress(std::optional<double> fraction) override;
  void Notify(const QString& title, const QString& body, bool failure) override;

 private:
  std::optional<double> shown_;  // what the entry shows, to send only changes
};
