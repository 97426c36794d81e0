#pragma once
// SIGTERM and SIGINT end a run through its normal clean-up: the signal only
// wakes the event loop (self-pipe), which then runs the handler on the main
// thread. A screen-saver host sends SIGTERM every time the saver stops.
#include <functional>

namespace vistrola {

// Installs the handlers; onTerminate runs on the main thread from the event
// loop (needs a QCoreApplication). A second call replaces the callback.
void InstallTerminationHandlers(std::function<void()> onTerminate);
// True once a termination signal arrived (also before the loop saw it).
bool TerminationRequested();

}  // namespace vistrola
