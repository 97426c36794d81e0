/*
 * Builds inputs for the player's archive and package handling. WriteZip fills a ZIP file through
 * libzip one member at a time, and MakePackagedFile lays out bytes that start like an executable
 * and end with a tagged block holding a library and an archive.
 */
#include "support/zip_writer.h"

#include <zip.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace vistrola::test {

void WriteZip(const std::string &path,
              const std::vector<std::pair<std::string, std::string>> &members) {
  int err = 0;
  zip_t *z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) throw std::runtime_error("zip_open failed");
  for (const auto &[name, bytes] : members) {
    // libzip keeps the buffer until close; copy it into a malloc'd block it frees.
    void *copy = std::malloc(bytes.size() ? bytes.size() : 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t *src = zip_source_buffer(z, copy, bytes.size(), 1);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_RAW) < 0)
      throw std::runtime_error("zip_file_add failed");
  }
  if (zip_close(z) != 0) throw std::runtime_error("zip_close failed");
}

std::string MakePackagedFile(const std::string &library, const std::string &archive) {
  std::string out(200, '\0');
  out[0] = 'M';
  out[1] = 'Z';
  auto put32 = [](std::string &s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = char((v >> (8 * i)) & 0xff);
  };
  auto app32 = [](std::string &s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xff);
  };
  // Offset 48 records where the package starts: 200, the length of the zero filler before
  // "PKGHEAD!".
  put32(out, 48, uint32_t(out.size()));
  out += "PKGHEAD!";
  app32(out, uint32_t(library.size()));
  out += library;
  app32(out, uint32_t(archive.size()));
  out += archive;
  return out;
}

}  // namespace vistrola::test
