#include "tool/commands.h"

namespace vistrola::tool {
int RunPack(const Args &) { return 1; }
int RunUnpack(const Args &) { return 1; }
}
