/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the main thread. The handler sets a flag and
 * writes a byte to a non-blocking pipe, and a socket notifier on the pipe's read end drains it and
 * runs the stored callback.
 */
#include "startup/termination.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <atomic>

namespace vistrola {

namespace {
int gPipe[2] = {-1, -1};
std::atomic<bool> gRequested{false};
std::function<void()> *gCallback = nullptr;
QSocketNotifier *gNotifier = nullptr;

void OnSignal(int) {
  gRequested.store(true);
  if (gPipe[1] >= 0) {
    char c = 1;
    // Because the pipe is non-blocking, a full pipe drops the byte instead of blocking inside the
    // handler; a byte is already waiting in that case.
    [[maybe_unused]] ssize_t n = ::write(gPipe[1], &c, 1);
  }
}
}  // namespace

void InstallTerminationHandlers(std::function<void()> onTerminate) {
  if (!gCallback) gCallback = new std::function<void()>;
  *gCallback = std::move(onTerminate);
  if (gPipe[0] < 0) {
    if (::pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    gNotifier = new QSocketNotifier(gPipe[0], QSocketNotifier::Read);
    QObject::connect(gNotifier, &QSocketNotifier::activated, [] {
      char buf[16];
      // Drains every pending byte, so several signals lead to a single callback run.
      while (::read(gPipe[0], buf, sizeof buf) > 0) {
      }
      if (gCallback && *gCallback) (*gCallback)();
    });
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
    ::sigaction(SIGHUP, &sa, nullptr);
  }
}

bool TerminationRequested() { return gRequested.load(); }

}  // namespace vistrola
