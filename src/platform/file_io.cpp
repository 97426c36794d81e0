/*
 * Loops read or write until all n bytes have moved, advancing the pointer by each partial count
 * and retrying EINTR. A zero count (end of file, or no progress) fails like an error.
 */
#include "platform/file_io.h"

#include <unistd.h>

#include <cerrno>

namespace vistrola {

bool ReadFully(int fd, void *buf, size_t n) {
  char *p = static_cast<char *>(buf);
  while (n) {
    ssize_t r = ::read(fd, p, n);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    p += r;
    n -= size_t(r);
  }
  return true;
}

bool WriteFully(int fd, const void *buf, size_t n) {
  const char *p = static_cast<const char *>(buf);
  while (n) {
    ssize_t w = ::write(fd, p, n);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

}  // namespace vistrola
