/*
 * Entry point of vistrola-tool. It looks up the subcommand named by the first argument in
 * kCommands and runs it with the remaining arguments, returning its status as the exit code. Help,
 * a missing command and an unknown command all print the usage table, built from the same entries.
 * A QApplication is created before any command runs, on the offscreen platform unless another one
 * is set.
 */
#include <QApplication>
#include <cstdio>
#include <cstring>

#include "tool/commands.h"

using namespace vistrola::tool;

namespace {
// Null entry last.
const Command kCommands[] = {
    {"pack", "pack PLAYER SHOWDIR|ARCHIVE.zip -o OUT   attach a show package to a player executable", RunPack},
    {"unpack", "unpack PACKAGED -o DIR                   extract an attached show package", RunUnpack},
    {"decode", "decode FILE -o OUT.png [--crop L,T,R,B]  load a picture as a slide would, print the result", RunDecode},
    {"render-slide", "render-slide SHOW INDEX -o OUT.png [--size WxH] [--flags N] [--region MASK.png]  compose one slide", RunRenderSlide},
    {"render-transition", "render-transition --show SHOW --slide N [--fps F] [--size WxH] -o DIR  a slide's transition as frames;\n"
     "  render-transition --class NAME ... FROM TO -o DIR   one effect class's frames (--list)", RunRenderTransition},
    {"export", "export SHOW -o OUT [--size WxH] [--fps N] [--from N] [--to N] [--codec C] [--quality Q] [--at TIME]\n"
     "  a show to a video file (.mp4, .mkv, .webm, .mov); --list-codecs for what this machine encodes", RunExport},
    {"info", "info SHOWFILE [--screen WxH] [--dpi N]     print a show file as JSON", RunInfo},
    {nullptr, nullptr, nullptr},
};

// The exit status follows the stream: 0 when usage was asked for on stdout, 1 when it is printed
// on stderr as an error.
int Usage(FILE *to) {
  std::fprintf(to, "usage: vistrola-tool COMMAND [ARGS]\n\ncommands:\n");
  // Stops at the null entry that ends kCommands.
  for (const Command *c = kCommands; c->name; ++c) std::fprintf(to, "  %s\n", c->usage);
  return to == stdout ? 0 : 1;
}
}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) return Usage(stderr);
  if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) return Usage(stdout);
  // Off-screen tool: fonts and painting work without a display.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program name, so the command's own arguments are left entirely to the
  // command; qargc lives as long as app, which keeps a reference to it.
  int qargc = 1;
  QApplication app(qargc, argv);
  for (const Command *c = kCommands; c->name; ++c) {
    if (std::strcmp(argv[1], c->name) == 0) {
      // The arguments after the command name, copied into strings.
      Args args(argv + 2, argv + argc);
      return c->run(args);
    }
  }
  std::fprintf(stderr, "vistrola-tool: unknown command '%s'\n", argv[1]);
  return Usage(stderr);
}
