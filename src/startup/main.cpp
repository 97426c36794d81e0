/*
 * Starts tracing, then returns PlayerMain's exit code for the command line.
 */
#include "platform/trace.h"
#include "startup/player_main.h"

int main(int argc, char **argv) {
  vistrola::TraceStart();
  return vistrola::PlayerMain(argc, argv);
}
