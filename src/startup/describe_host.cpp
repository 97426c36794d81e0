#include "startup/describe_host.h"

#include <sys/stat.h>

#include "platform/paths.h"

namespace vistrola {

void DescribeHost::Play(const std::string &showFile, ArchiveExtractor *extractor) {
  if (extractor) {
    std::vector<std::string> members = extractor->Entries();
    std::fprintf(out_, "package members: %zu\n", members.size());
    for (const std::string &m : members) std::fprintf(out_, "  %s\n", AnsiToUtf8(m).c_str());
    std::fprintf(out_, "unpacked into: %s\n", AnsiToUtf8(FolderPart(showFile)).c_str());
  }
  std::fprintf(out_, "show file: %s\n", AnsiToUtf8(NamePart(showFile)).c_str());
  struct stat st;
  if (::stat(showFile.c_str(), &st) != 0) {
    messages_.Show("Missing File", "Slide Show file " + showFile + " cannot be found.",
                   MessageIcon::Error);
    failed = true;
  }
}

}  // namespace vistrola
