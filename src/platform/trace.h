#pragma once
// Timing marks for benchmarks: when VISTROLA_TRACE names a file, each mark
// appends "name value..." with the milliseconds since the process started.
// Costs one getenv per process when unset.
#include <string>

namespace vistrola {

// Call first thing in main: the origin of every mark.
void TraceStart();
bool TraceEnabled();
// Appends "<name> <ms since start> <extra>" to the trace file.
void TraceMark(const std::string &name, const std::string &extra = {});

}  // namespace vistrola
