#include "startup/player_main.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "startup/run_mode.h"

namespace vistrola {

int PlayerMain(int argc, char **argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  const char *xw = std::getenv("XSCREENSAVER_WINDOW");
  CommandLine cl = ParseCommandLine(args, xw ? xw : "");
  if (cl.help) {
    std::fputs(kPlayerHelp, stdout);
    return 0;
  }
  if (!cl.error.empty()) {
    std::fprintf(stderr, "vistrola: %s\n", cl.error.c_str());
    return 2;
  }
  return 0;
}

}  // namespace vistrola
