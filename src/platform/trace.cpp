/*
 * Appends timing marks to the file named by VISTROLA_TRACE, timed on the steady clock from gStart,
 * which is set at static initialisation and reset by TraceStart.
 */
#include "platform/trace.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace vistrola {

namespace {
std::chrono::steady_clock::time_point gStart = std::chrono::steady_clock::now();
std::mutex gMutex;

const char *TraceFile() {
  // Read once, on the first call, so later changes to the environment are not seen; an empty value
  // disables tracing just as an unset one does.
  static const char *file = std::getenv("VISTROLA_TRACE");
  return file && *file ? file : nullptr;
}
}  // namespace

void TraceStart() { gStart = std::chrono::steady_clock::now(); }

bool TraceEnabled() { return TraceFile() != nullptr; }

void TraceMark(const std::string &name, const std::string &extra) {
  const char *file = TraceFile();
  if (!file) return;
  const double ms =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - gStart).count();
  std::lock_guard lock(gMutex);
  if (FILE *f = std::fopen(file, "a")) {
    std::fprintf(f, "%s %.1f%s%s\n", name.c_str(), ms, extra.empty() ? "" : " ", extra.c_str());
    std::fclose(f);
  }
}

}  // namespace vistrola
