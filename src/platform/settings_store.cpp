/*
 * Reads and writes the player's two flags through QSettings in INI format. Reading falls back to
 * true for anything missing or not a number; writing creates the folder first and reports whether
 * the sync succeeded.
 */
#include "platform/settings_store.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace vistrola {

namespace {
bool ReadFlag(const QSettings &ini, const char *key) {
  QVariant v = ini.value(QString("Settings/") + key);
  // Example: no key gives true, "0" gives false, " 2 " gives true after trimming, and "yes" fails
  // the number parse and gives true.
  if (!v.isValid()) return true;
  bool ok = false;
  long long n = v.toString().trimmed().toLongLong(&ok);
  return ok ? n != 0 : true;
}
}  // namespace

SettingsStore::SettingsStore(std::string path) : path_(std::move(path)) {
  if (path_.empty()) {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    path_ = (dir + "/vistrola/vistrola.ini").toStdString();
  }
}

PlayerSettings SettingsStore::Read() const {
  PlayerSettings s;
  QSettings ini(QString::fromStdString(path_), QSettings::IniFormat);
  if (ini.status() != QSettings::NoError) return s;
  s.Silent = ReadFlag(ini, "Silent");
  s.HideMouseCursor = ReadFlag(ini, "HideMouseCursor");
  return s;
}

bool SettingsStore::Write(const PlayerSettings &s) const {
  QFileInfo fi(QString::fromStdString(path_));
  if (!QDir().mkpath(fi.absolutePath())) return false;
  QSettings ini(QString::fromStdString(path_), QSettings::IniFormat);
  ini.setValue("Settings/Silent", s.Silent ? "1" : "0");
  ini.setValue("Settings/HideMouseCursor", s.HideMouseCursor ? "1" : "0");
  // sync writes the file now, so the status check below covers this write.
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace vistrola
