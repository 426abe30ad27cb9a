#include "desktop_notices.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QVariantMap>
#include <cmath>

namespace {

const char kLauncherPath[] = "/org/example/partiva/launcher";
const char kLauncherInterface[] = "com.canonical.Unity.LauncherEntry";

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

void DBusDesktopNotices::Notify(const QString& title, const QString& body, bool failure) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage notify = QDBusMessage::createMethodCall("org.freedesktop.Notifications",
                                                       "/org/freedesktop/Notifications",
                                                       "org.freedesktop.Notifications", "Notify");
  QVariantMap hints;
  hints.insert("desktop-entry", QString(PARTIVA_APP_ID));
  hints.insert("urgency", QVariant::fromValue<uchar>(failure ? 2 : 1));  // critical or normal
  constexpr int kServerDefaultTimeout = -1;
  notify << QString("Partiva") << 0u << QString(PARTIVA_APP_ID) << title << body << QStringList() << hints
         << kServerDefaultTimeout;
  // No answer is awaited: a desktop without a notification service only
  // means the user is not told there.
  bus.call(notify, QDBus::NoBlock);
}
