#pragma once
// Holding off the desktop's own screen saver while a show plays as an
// ordinary program: the freedesktop org.freedesktop.ScreenSaver Inhibit call
// on the session bus, released when the show ends. A desktop without the
// service (or without a session bus) is no error: nothing is held off then.
// Main thread; needs a QCoreApplication.
#include <cstdint>
#include <string>

namespace vistrola {

class ScreenSaverInhibitor {
 public:
  // Asks at once; the answer is awaited for at most timeoutMs.
  ScreenSaverInhibitor(const std::string &application, const std::string &reason,
                       int timeoutMs = 2000);
  ~ScreenSaverInhibitor();  // Release()
  ScreenSaverInhibitor(const ScreenSaverInhibitor &) = delete;
  ScreenSaverInhibitor &operator=(const ScreenSaverInhibitor &) = delete;

  // True while the desktop holds its screen saver off for us.
  bool Active() const { return active_; }
  // Why nothing is held off (no bus, no service, a refusal); empty when active.
  const std::string &Reason() const { return reason_; }
  void Release();

 private:
  uint32_t cookie_ = 0;
  bool active_ = false;
  std::string reason_;
  std::string path_;
};

}  // namespace vistrola
