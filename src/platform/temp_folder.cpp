/*
 * Returns $TMPDIR, or /tmp when it is unset, empty or not a folder, with a trailing slash; also
 * reads the program's path from /proc/self/exe.
 */
#include "platform/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

namespace vistrola {

std::string TempFolder() {
  const char *t = std::getenv("TMPDIR");
  std::string dir = (t && *t) ? t : "/tmp";
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) dir = "/tmp";
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string OwnExecutablePath() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return {};
  // readlink writes no terminator, so the returned count sets the string's size.
  return std::string(buf, size_t(n));
}

}  // namespace vistrola
