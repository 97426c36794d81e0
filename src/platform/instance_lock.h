#pragma once
// Single-instance guard for full-screen runs: an advisory lock on a file in the
// temp folder named after the executable. The kernel drops the lock when the
// process dies, so a crashed run never blocks the next one.
#include <string>

namespace vistrola {

// The guard's name: the executable's file name without folder and without a
// four-character extension such as ".scr" (names without one stay whole).
std::string InstanceName(const std::string &executablePath);

class InstanceLock {
 public:
  enum class State { Acquired, AlreadyRunning, Unavailable };
  // Tries to take the lock at folder + name + ".lock". Unavailable (the file
  // cannot be created) lets the run go ahead unprotected.
  InstanceLock(const std::string &folder, const std::string &name);
  ~InstanceLock();
  InstanceLock(const InstanceLock &) = delete;
  InstanceLock &operator=(const InstanceLock &) = delete;

  State state() const { return state_; }
  void Release();

 private:
  int fd_ = -1;
  State state_ = State::Unavailable;
};

}  // namespace vistrola
