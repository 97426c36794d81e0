#pragma once
// vistrola-tool subcommands. Each takes the arguments after its own name and
// returns the process exit status; output goes to stdout/stderr.
#include <string>
#include <vector>

namespace vistrola::tool {

using Args = std::vector<std::string>;

struct Command {
  const char *name;
  const char *usage;
  int (*run)(const Args &args);
};

int RunPack(const Args &args);
int RunUnpack(const Args &args);
int RunInfo(const Args &args);
int RunDecode(const Args &args);
int RunRenderSlide(const Args &args);
int RunRenderTransition(const Args &args);
// The effect-class form of render-transition (--class NAME ... FROM TO).
int RunRenderEffectClass(const Args &args);
int RunExport(const Args &args);

}  // namespace vistrola::tool
