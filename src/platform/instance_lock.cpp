/*
 * Takes a per-name single-instance lock with a non-blocking flock. The lock lasts as long as the
 * descriptor stays open; Release unlocks and closes it, and does nothing on a second call.
 */
#include "platform/instance_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

#include "platform/paths.h"

namespace vistrola {

std::string InstanceName(const std::string &executablePath) {
  std::string name = NamePart(executablePath);
  std::string ext = ExtensionPart(name);
  // The size test counts the dot, so "/opt/show.scr" gives "show", while a name that is only
  // ".scr" stays whole.
  if (ext.size() == 4 && name.size() > 4) name.resize(name.size() - 4);
  return name;
}

InstanceLock::InstanceLock(const std::string &folder, const std::string &name) {
  std::string path = folder + name + ".lock";
  // O_NOFOLLOW makes the open fail when a link sits at this path, which reports Unavailable.
  fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd_ < 0) {
    state_ = State::Unavailable;
    return;
  }
  if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
    state_ = State::Acquired;
  } else {
    // EWOULDBLOCK means another descriptor holds the lock; any other failure is Unavailable.
    state_ = errno == EWOULDBLOCK ? State::AlreadyRunning : State::Unavailable;
    ::close(fd_);
    fd_ = -1;
  }
}

InstanceLock::~InstanceLock() { Release(); }

void InstanceLock::Release() {
  if (fd_ >= 0) {
    ::flock(fd_, LOCK_UN);
    ::close(fd_);
    fd_ = -1;
  }
}

}  // namespace vistrola
