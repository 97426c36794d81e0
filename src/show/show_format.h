#pragma once
// Version signatures, the feature bits they select, and the state every record
// reader shares while a show file is read.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/paths.h"

namespace vistrola {

// Feature bit introduced by each version; a version holds its own bit and the
// bits of every version before it.
enum ShowFeature : uint32_t {
  kFeature84 = 0x001,
  kFeature83 = 0x002,
  kFeature82 = 0x004,
  kFeature81 = 0x008,
  kFeature80 = 0x010,
  kFeature70 = 0x020,
  kFeature60 = 0x040,
  kFeature52 = 0x080,
  kFeature50 = 0x100,
  kFeature40 = 0x200,
  kFeatureB30 = 0x400,
  kFeatureB20 = 0x800,
};

struct ShowVersion {
  const char *signature;
  uint32_t features;
};

// The twelve known signatures, newest first.
inline constexpr ShowVersion kShowVersions[] = {
    {"Vistrola 8.4", 0xFFF}, {"Vistrola 8.3", 0xFFE},    {"Vistrola 8.2", 0xFFC},
    {"Vistrola 8.1", 0xFF8}, {"Vistrola 8.0", 0xFF0},    {"Vistrola 7.0", 0xFE0},
    {"Vistrola 6.0", 0xFC0}, {"Vistrola 5.2", 0xF80},    {"Vistrola 5.0", 0xF00},
    {"Vistrola 4.0", 0xE00}, {"Brindlewick 3.0", 0xC00}, {"Brindlewick 2.0", 0x800},
};

// Exact, case-sensitive match; 0 for an unknown signature.
inline uint32_t FeaturesForSignature(std::string_view sig) {
  for (const ShowVersion &v : kShowVersions)
    if (sig == v.signature) return v.features;
  return 0;
}

inline constexpr int kSignatureFieldSize = 41;

// Shared by the record readers of one open operation.
struct ShowReadContext {
  uint32_t features = 0;
  bool packaged = false;
  // Folder part of the show file's path as given, with its separator: packaged
  // shows take every referenced file from here.
  std::string showFolder;
  // Size of the square thumbnails of this show.
  int thumbnailSize = 60;

  bool Has(uint32_t feature) const { return (features & feature) != 0; }
  // A stored reference of a packaged show, moved into the show's folder.
  std::string Rebased(std::string &&stored) const {
    if (!packaged || stored.empty()) return std::move(stored);
    return showFolder + NamePart(stored);
  }
};

// The two file-name properties shared by the show, slides and sounds.
inline std::string FilePathPartOf(std::string_view fileName) {
  return LowerAnsi(FolderPart(fileName));
}
inline std::string FileNamePartOf(std::string_view fileName) {
  return LowerAnsi(NamePart(fileName));
}
inline std::string WithFilePathPart(std::string_view fileName, std::string_view path) {
  return std::string(path) + NamePart(fileName);
}
inline std::string WithFileNamePart(std::string_view fileName, std::string_view name) {
  return FolderPart(fileName) + std::string(name);
}

// Leading and trailing blanks and control characters removed.
inline std::string TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace vistrola
