#include "platform/screensaver_inhibit.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace vistrola {

namespace {
constexpr char kService[] = "org.freedesktop.ScreenSaver";
// The freedesktop path, and the older one some desktops serve only.
constexpr const char *kPaths[] = {"/org/freedesktop/ScreenSaver", "/ScreenSaver"};
}  // namespace

ScreenSaverInhibitor::ScreenSaverInhibitor(const std::string &application,
                                           const std::string &reason, int timeoutMs) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    reason_ = "no session bus";
    return;
  }
  for (const char *path : kPaths) {
    QDBusMessage call = QDBusMessage::createMethodCall(kService, path, kService, "Inhibit");
    call << QString::fromStdString(application) << QString::fromStdString(reason);
    // A service that is not running is not started for this.
    call.setAutoStartService(false);
    const QDBusMessage reply = bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1) {
      bool ok = false;
      const uint cookie = reply.arguments().front().toUInt(&ok);
      if (ok) {
        cookie_ = cookie;
        active_ = true;
        path_ = path;
        reason_.clear();
        return;
      }
    }
    reason_ = reply.errorMessage().toStdString();
    // Only a missing object is worth asking the other path for.
    if (reply.errorName() != "org.freedesktop.DBus.Error.UnknownObject" &&
        reply.errorName() != "org.freedesktop.DBus.Error.UnknownMethod")
      return;
  }
}

ScreenSaverInhibitor::~ScreenSaverInhibitor() { Release(); }

void ScreenSaverInhibitor::Release() {
  if (!active_) return;
  active_ = false;
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, QString::fromStdString(path_), kService, "UnInhibit");
  call << cookie_;
  call.setAutoStartService(false);
  // Waited for, so that the release is out before the process ends (the
  // desktop would drop the hold with our connection anyway).
  QDBusConnection::sessionBus().call(call, QDBus::Block, 1000);
}

}  // namespace vistrola
