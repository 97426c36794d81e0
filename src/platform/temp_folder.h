#pragma once
#include <string>

namespace vistrola {
// The user's temporary folder with a trailing "/" ($TMPDIR, else /tmp).
std::string TempFolder();
// The running program's own path (/proc/self/exe resolved); "" when unknown.
std::string OwnExecutablePath();
}  // namespace vistrola
