#pragma once
// The show package appended to a player executable:
//   offset 48: UInt32 P, the package's offset
//   P: 8 bytes passed over; Int32 D; D bytes (extraction library);
//   Int32 Z; Z bytes (the ZIP archive)
#include <cstdint>
#include <stdexcept>
#include <string>

namespace vistrola {

inline constexpr uint32_t kPackageOffsetField = 48;
inline constexpr const char *kLibraryFileName = "UnzDLL.dll";
inline constexpr const char *kArchiveFileName = "VSTRARC.ZIP";

class PackageError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Thrown when the file cannot be opened at all (distinct from a damaged package).
class PackageOpenError : public PackageError {
 public:
  using PackageError::PackageError;
};

// Copies the library and the archive out of the package file into folder
// (which ends in "/"), streaming; throws PackageOpenError or PackageError.
void UnpackAttachedPackage(const std::string &packageFile, const std::string &folder);

// Writes player + package into out: the player's bytes, then the package, and
// the package offset at byte 48. library may be empty. Throws PackageError.
void WritePackagedPlayer(const std::string &player, const std::string &library,
                         const std::string &archive, const std::string &out);

// True when the file has a package (the offset field points inside the file).
bool HasAttachedPackage(const std::string &file);

}  // namespace vistrola
