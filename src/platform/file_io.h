#pragma once
// Whole reads and writes on file descriptors: short transfers and EINTR are
// retried; false on an error or (reading) on the end of the file.
#include <cstddef>

namespace vistrola {

bool ReadFully(int fd, void *buf, size_t n);
bool WriteFully(int fd, const void *buf, size_t n);

}  // namespace vistrola
