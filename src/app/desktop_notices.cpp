#include "desktop_notices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>
#include <cmath>

namespace {

const char kLauncherPath[] = "/org/example/partiva/launcher";
const char kLauncherInterface[] = "com.canonical.Unity.LauncherEntry";
const char kNoticeService[] = "org.freedesktop.Notifications";
const char kNoticePath[] = "/org/freedesktop/Notifications";
const char kNoticeInterface[] = "org.freedesktop.Notifications";
const char kActionKey[] = "partiva-action";

// The task bar shows whole percents; finer changes would only fill the bus.
bool SameStep(std::optional<double> a, std::optional<double> b) {
  if (a.has_value() != b.has_value()) return false;
  return !a || std::lround(*a * 100) == std::lround(*b * 100);
}

}  // namespace

void DBusDesktopNotices::SetTaskbarProgress(std::optional<double> fraction) {
  if (SameStep(shown_, fraction)) return;
  shown_ = fraction;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage update = QDBusMessage::createSignal(kLauncherPath, kLauncherInterface, "Update");
  QVariantMap properties;
  properties.insert("progress", fraction.value_or(0.0));
  properties.insert("progress-visible", fraction.has_value());
  update << QString("application://" PARTIVA_APP_ID ".desktop") << properties;
  bus.send(update);
}

void DBusDesktopNotices::Notify(const QString& title, const QString& body, bool failure,
                                std::optional<NoticeAction> action) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall(kNoticeService, kNoticePath, kNoticeInterface, "Notify");
  QVariantMap hints;
  hints.insert("desktop-entry", QString(PARTIVA_APP_ID));
  hints.insert("urgency", QVariant::fromValue<uchar>(failure ? 2 : 1));  // critical or normal
  constexpr int kServerDefaultTimeout = -1;
  // Pairs of a key and its button's label.
  const QStringList actions = action ? QStringList{kActionKey, action->label} : QStringList();
  notify << QString("Partiva") << 0u << QString(PARTIVA_APP_ID) << title << body << actions << hints
         << kServerDefaultTimeout;
  if (!action) {
    // No answer is awaited: a desktop without a notification service only
    // means the user is not told there.
    bus.call(notify, QDBus::NoBlock);
    return;
  }
  Listen();
  // The server's answer is the id its ActionInvoked signal will name.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(notify), this);
  connect(watcher, &QDBusPendingCallWatcher::finished, this,
          [this, run = std::move(action->run)](QDBusPendingCallWatcher* answered) {
            QDBusPendingReply<uint> id = *answered;
            if (id.isValid()) actions_[id.value()] = run;
            answered->deleteLater();
          });
}

void DBusDesktopNotices::Listen() {
  if (listening_) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  listening_ = bus.connect(kNoticeService, kNoticePath, kNoticeInterface, "ActionInvoked", this,
                           SLOT(ActionInvoked(uint, QString)));
  bus.connect(kNoticeService, kNoticePath, kNoticeInterface, "NotificationClosed", this,
              SLOT(NotificationClosed(uint, uint)));
}

// Every program's notifications are announced on the bus: only ours are in
// the map.
void DBusDesktopNotices::ActionInvoked(uint id, const QString& key) {
  auto found = actions_.find(id);
  if (found == actions_.end() || key != kActionKey) return;
  const std::function<void()> run = found->second;
  actions_.erase(found);
  run();
}

void DBusDesktopNotices::NotificationClosed(uint id, uint /*reason*/) { actions_.erase(id); }
