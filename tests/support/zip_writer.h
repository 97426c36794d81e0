#pragma once
#include <string>
#include <utility>
#include <vector>

namespace vistrola::test {
// Writes a deflated ZIP archive with the given members (name, bytes), in order.
void WriteZip(const std::string &path,
              const std::vector<std::pair<std::string, std::string>> &members);
// Player-like bytes followed by a package: offset field at 48, 8 bytes, the
// library (D bytes), the archive (Z bytes).
std::string MakePackagedFile(const std::string &library, const std::string &archive);
}  // namespace vistrola::test
