#include "startup/work_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace vistrola {

std::string WorkFolderFor(const std::string &tempFolder, const std::string &packagePath,
                          bool preview) {
  std::string base = tempFolder;
  if (!base.empty() && base.back() != '/') base += '/';
  return base + NameWithoutExtension(packagePath) + (preview ? "~p/" : "~s/");
}

bool CreateWorkFolder(const std::string &folder, std::string *why) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (::mkdir(path.c_str(), 0700) == 0) return true;
  if (errno != EEXIST) {
    if (why) *why = "cannot create " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    if (why) *why = path + " exists and is not a folder of ours";
    return false;
  }
  return true;
}

void RemoveWorkFolder(const std::string &folder) {
  std::string path = folder;
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  if (DIR *d = ::opendir(path.c_str())) {
    std::vector<std::string> names;
    while (dirent *e = ::readdir(d)) {
      if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
        continue;
      names.push_back(e->d_name);
    }
    ::closedir(d);
    for (const std::string &n : names) {
      std::string f = path + "/" + n;
      struct stat st;
      if (::lstat(f.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
      ::unlink(f.c_str());  // a read-only file unlinks as well: the folder is ours
    }
  }
  ::rmdir(path.c_str());
}

}  // namespace vistrola
