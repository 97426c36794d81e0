/*
 * Finds .ttf files in a folder and registers them as Qt application fonts. Each path's font id
 * goes into a process-wide map guarded by gMutex, so a path is registered only once and can be
 * removed later. Registering needs a QGuiApplication; removing drops the path from the map even
 * without one. RegisterShowFonts with a list skips file names already in the list and appends the
 * ones it registers. UnregisterShowFonts removes the listed paths, or without a list whatever the
 * folder holds now.
 */
#include "platform/fonts.h"

#include <QFontDatabase>
#include <QGuiApplication>
#include <QString>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/paths.h"

namespace vistrola {

namespace {
std::mutex gMutex;
std::map<std::string, int> &Registered() {  // path -> application font id
  static std::map<std::string, int> m;
  return m;
}

bool RegisterFile(const std::string &path) {
  if (!QGuiApplication::instance()) return false;
  std::lock_guard lock(gMutex);
  // A path already in the map counts as success, without a second addApplicationFont.
  if (Registered().count(path)) return true;
  int id = QFontDatabase::addApplicationFont(QString::fromStdString(path));
  if (id < 0) return false;
  Registered()[path] = id;
  return true;
}

void RemoveFile(const std::string &path) {
  std::lock_guard lock(gMutex);
  auto it = Registered().find(path);
  if (it == Registered().end()) return;
  if (QGuiApplication::instance()) QFontDatabase::removeApplicationFont(it->second);
  Registered().erase(it);
}
}  // namespace

std::vector<std::string> ListFontFiles(const std::string &folder) {
  std::vector<std::string> out;
  // An empty folder means the current directory; the trailing slash lets entry names be appended
  // directly.
  std::string dir = folder.empty() ? "./" : folder;
  if (dir.back() != '/') dir += '/';
  if (DIR *d = ::opendir(dir.c_str())) {
    while (dirent *e = ::readdir(d)) {
      if (!MatchesMask("*.ttf", e->d_name)) continue;
      std::string p = dir + e->d_name;
      struct stat st;
      // stat follows links; only regular files are kept, so a directory named *.ttf is skipped.
      if (::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) out.push_back(p);
    }
    ::closedir(d);
  }
  // Sorted so that the registration order does not depend on readdir's order.
  std::sort(out.begin(), out.end());
  return out;
}

void RegisterShowFonts(const std::string &folder, std::vector<std::string> *list) {
  for (const std::string &path : ListFontFiles(folder)) {
    if (list) {
      std::string name = LowerAnsi(NamePart(path));
      // Compared by lowered name part, so "/a/Title.ttf" in the list keeps "/b/title.ttf" from
      // being registered.
      bool known = std::any_of(list->begin(), list->end(), [&](const std::string &p) {
        return LowerAnsi(NamePart(p)) == name;
      });
      if (known) continue;
    }
    if (RegisterFile(path) && list) list->push_back(path);
  }
}

void UnregisterShowFonts(const std::string &folder, const std::vector<std::string> *list) {
  if (list) {
    for (const std::string &p : *list) RemoveFile(p);
  } else {
    // Only the files present now are removed; a file registered earlier and since deleted stays
    // registered.
    for (const std::string &p : ListFontFiles(folder)) RemoveFile(p);
  }
}

}  // namespace vistrola
