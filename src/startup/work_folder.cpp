#include "startup/work_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/paths.h"

namespace vistrola {

namespace {

std::string WithoutSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string WithSlash(std::string path) {
  if (!path.empty() && path.back() != '/') path += '/';
  return path;
}

bool OwnFolder(const std::string &path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

// The folder's lock, taken without waiting; -1 when a run holds it (or the
// folder cannot be opened as one). Never follows a link.
int LockFolder(const std::string &path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

bool ProcessAlive(long pid) { return ::kill(pid_t(pid), 0) == 0 || errno == EPERM; }

// Plain files only; the folder itself stays.
void DeleteFiles(const std::string &path) {
  DIR *d = ::opendir(path.c_str());
  if (!d) return;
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

// The process id in "STEM.PID" or "STEM.PID-N"; -1 when the name is not one.
long RunPid(const std::string &name, const std::string &stem) {
  if (name.size() <= stem.size() + 1 || name.compare(0, stem.size(), stem) != 0 ||
      name[stem.size()] != '.')
    return -1;
  const char *p = name.c_str() + stem.size() + 1;
  char *end = nullptr;
  if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
  long pid = std::strtol(p, &end, 10);
  if (*end == '-') {
    ++end;
    if (!std::isdigit(static_cast<unsigned char>(*end))) return -1;
    while (std::isdigit(static_cast<unsigned char>(*end))) ++end;
  }
  return *end || pid <= 0 ? -1 : pid;
}

}  // namespace

std::string WorkFolderStem(const std::string &packagePath, bool preview) {
  return NameWithoutExtension(packagePath) + (preview ? "~p" : "~s");
}

bool CreateWorkFolder(const std::string &folder, std::string *why) {
  const std::string path = WithoutSlash(folder);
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
  const std::string path = WithoutSlash(folder);
  DeleteFiles(path);
  ::rmdir(path.c_str());
}

RunFolder::~RunFolder() {
  if (lock_ >= 0) ::close(lock_);
}

bool RunFolder::Create(const std::string &tempFolder, const std::string &packagePath,
                       bool preview, std::string *why) {
  const std::string base = WithSlash(tempFolder) + WorkFolderStem(packagePath, preview) + "." +
                           std::to_string(long(::getpid()));
  for (int n = 1; n <= 16; ++n) {
    const std::string dir = n == 1 ? base : base + "-" + std::to_string(n);
    int fd = -1;
    if (::mkdir(dir.c_str(), 0700) == 0) {
      fd = LockFolder(dir);
    } else if (errno != EEXIST) {
      if (why) *why = "cannot create " + dir + ": " + std::strerror(errno);
      return false;
    } else if (OwnFolder(dir) && (fd = LockFolder(dir)) >= 0) {
      // Left by a dead run that had our process id: start it afresh.
      DeleteFiles(dir);
    }
    if (fd < 0) continue;  // a link, someone else's folder, or a live run's
    path_ = dir + "/";
    lock_ = fd;
    return true;
  }
  if (why) *why = base + " and its variants exist and are not folders of ours";
  return false;
}

void RunFolder::Remove() {
  if (path_.empty()) return;
  RemoveWorkFolder(path_);
  if (lock_ >= 0) ::close(lock_);
  lock_ = -1;
}

int SweepDeadRunFolders(const std::string &tempFolder, const std::string &packagePath) {
  const std::string temp = WithSlash(tempFolder);
  const std::string stems[] = {WorkFolderStem(packagePath, false), WorkFolderStem(packagePath, true)};
  DIR *d = ::opendir(temp.empty() ? "." : temp.c_str());
  if (!d) return 0;
  std::vector<std::string> candidates;
  while (dirent *e = ::readdir(d)) {
    for (const std::string &stem : stems) {
      const long pid = RunPid(e->d_name, stem);
      // A live process keeps its folder, whatever holds the lock: the lock
      // is taken a moment after the folder is made.
      if (pid > 0 && !ProcessAlive(pid)) candidates.push_back(e->d_name);
    }
  }
  ::closedir(d);
  int removed = 0;
  for (const std::string &name : candidates) {
    const std::string path = temp + name;
    if (!OwnFolder(path)) continue;
    // A run in another PID namespace that shares this folder still holds it.
    const int fd = LockFolder(path);
    if (fd < 0) continue;
    RemoveWorkFolder(path);
    ::close(fd);
    ++removed;
  }
  return removed;
}

}  // namespace vistrola
