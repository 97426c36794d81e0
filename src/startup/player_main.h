#pragma once

namespace vistrola {
// The player's entry: reads the command line, picks the run mode, runs it.
int PlayerMain(int argc, char **argv);
}
