// Feeds arbitrary bytes to the package reader and the archive extractor, as a
// packaged player found on disk would.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "startup/archive_extractor.h"
#include "startup/attached_package.h"
#include "startup/work_folder.h"

using namespace vistrola;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static std::string folder = [] {
    char tmpl[] = "/tmp/vistrola-fuzz-XXXXXX";
    return std::string(::mkdtemp(tmpl)) + "/";
  }();
  std::string input = folder + "input.scr";
  std::string out = folder + "out/";
  if (FILE *f = std::fopen(input.c_str(), "wb")) {
    std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  CreateWorkFolder(out, nullptr);
  try {
    UnpackAttachedPackage(input, out);
  } catch (const PackageError &) {
  }
  // The same bytes as an archive too: member names and data are outside input.
  for (const std::string &archive : {out + kArchiveFileName, input}) {
    ArchiveExtractor ex;
    ex.SetArchiveFileName(archive);
    ex.SetBaseDirectory(out);
    ex.AddFileSpec("*");
    ex.Extract();
  }
  RemoveWorkFolder(out);
  return 0;
}
