/*
 * Reads and writes the show package appended to a player executable, whose offset is stored
 * little-endian at byte 48. WritePackagedPlayer strips any old package, patches the offset field,
 * appends an 8-byte header and then the library and the archive, each after an Int32 length, and
 * renames a temporary file into place. UnpackAttachedPackage walks the same layout back, checking
 * each length against the bytes left before streaming it out. HasAttachedPackage only checks that
 * the offset field points into the file. Fd closes descriptors on every exit, including the
 * exceptions used for all errors.
 */
#include "startup/attached_package.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/file_io.h"

namespace vistrola {

namespace {
class Fd {
 public:
  // Owns one descriptor; release hands it back so the caller can close it and check the result
  // without the destructor closing it again.
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  int get() const { return fd_; }
  int release() {
    int f = fd_;
    fd_ = -1;
    return f;
  }

 private:
  int fd_;
};

// Bytes are assembled explicitly, so the host's byte order does not matter; 0x10 0x27 0x00 0x00
// gives 10000.
uint32_t Le32(const unsigned char *b) {
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

void PutLe32(unsigned char *b, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[i] = (v >> (8 * i)) & 0xff;
}

int32_t ReadInt32(int fd, const char *what) {
  unsigned char b[4];
  if (!ReadFully(fd, b, 4)) throw PackageError(std::string("package ends before its ") + what);
  return int32_t(Le32(b));
}

// Streams n bytes from in to a new file; the length was checked against the
// file size first, so a short read means the file changed under us.
void CopyOut(int in, int64_t n, const std::string &path) {
  // O_NOFOLLOW keeps a link planted at the target path from redirecting the write.
  Fd out(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (out.get() < 0) throw PackageError("cannot write " + path + ": " + std::strerror(errno));
  std::vector<char> buf(1 << 16);
  while (n > 0) {
    size_t chunk = size_t(std::min<int64_t>(n, int64_t(buf.size())));
    if (!ReadFully(in, buf.data(), chunk)) throw PackageError("package is cut short");
    if (!WriteFully(out.get(), buf.data(), chunk))
      throw PackageError("cannot write " + path + ": " + std::strerror(errno));
    n -= int64_t(chunk);
  }
  // After release the destructor has nothing left to close, so this checked close is the only one.
  if (::close(out.release()) != 0) throw PackageError("cannot write " + path);
}

int64_t FileSize(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  return st.st_size;
}
}  // namespace

void UnpackAttachedPackage(const std::string &packageFile, const std::string &folder) {
  Fd in(::open(packageFile.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) throw PackageOpenError(packageFile + ": " + std::strerror(errno));
  const int64_t size = FileSize(in.get());
  unsigned char field[4];
  if (::lseek(in.get(), kPackageOffsetField, SEEK_SET) < 0 || !ReadFully(in.get(), field, 4))
    throw PackageError("no package offset field");
  // The field is read as unsigned 32 bits and widened, so no offset can turn negative.
  const int64_t p = Le32(field);
  if (size <= p) throw PackageError("no package attached");
  if (::lseek(in.get(), p, SEEK_SET) < 0) throw PackageError("package offset out of range");
  unsigned char skip[8];
  if (!ReadFully(in.get(), skip, 8)) throw PackageError("package header cut short");

  // The position is tracked by hand so each length can be compared with size - pos; with the
  // package at 1000 in a 5000-byte file, the library length is read at 1008 and may be at most
  // 3988.
  int64_t pos = p + 8;
  int32_t d = ReadInt32(in.get(), "library length");
  pos += 4;
  // Lengths are checked against the bytes really there before anything is written.
  if (d < 0 || d > size - pos) throw PackageError("library length out of range");
  // This runs only after the length passed the check, so a negative or oversized length creates no
  // output file for that part.
  CopyOut(in.get(), d, folder + kLibraryFileName);
  pos += d;
  int32_t z = ReadInt32(in.get(), "archive length");
  pos += 4;
  if (z < 0 || z > size - pos) throw PackageError("archive length out of range");
  CopyOut(in.get(), z, folder + kArchiveFileName);
}

bool HasAttachedPackage(const std::string &file) {
  Fd in(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return false;
  unsigned char field[4];
  if (::lseek(in.get(), kPackageOffsetField, SEEK_SET) < 0 || !ReadFully(in.get(), field, 4))
    return false;
  uint32_t p = Le32(field);
  // Requiring at least 52 keeps the package from overlapping the offset field, and more than p +
  // 16 bytes leaves room for the 8-byte header and both length fields.
  return p >= kPackageOffsetField + 4 && FileSize(in.get()) > int64_t(p) + 16;
}

void WritePackagedPlayer(const std::string &player, const std::string &library,
                         const std::string &archive, const std::string &out) {
  auto slurp = [](const std::string &path) {
    Fd f(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (f.get() < 0) throw PackageError("cannot read " + path + ": " + std::strerror(errno));
    int64_t n = FileSize(f.get());
    // Lengths are stored as Int32, so a larger file could not be described in the package.
    if (n < 0 || n > INT32_MAX) throw PackageError(path + " is too large for a package");
    std::vector<unsigned char> bytes(static_cast<size_t>(n));
    if (n && !ReadFully(f.get(), bytes.data(), size_t(n)))
      throw PackageError("cannot read " + path);
    return bytes;
  };
  std::vector<unsigned char> exe = slurp(player);
  // Byte 48 and its three successors must exist to be read and patched.
  if (exe.size() < kPackageOffsetField + 4) throw PackageError(player + " is too small");
  // The offset field is byte 48. In a Windows program that is a reserved part of
  // the DOS header. In an ELF program it is e_flags, which the x86-64 loader
  // ignores; other machines' loaders read their flags there, so they are refused.
  const bool isMz = exe[0] == 'M' && exe[1] == 'Z';
  const bool isElf = exe[0] == 0x7f && exe[1] == 'E' && exe[2] == 'L' && exe[3] == 'F';
  if (isElf) {
    // The ELF class byte and the little-endian machine field are checked against the 64-bit x86-64
    // values the message names.
    const unsigned machine = exe[18] | (exe[19] << 8);
    if (exe[4] != 2 || machine != 62)
      throw PackageError(player + ": only x86-64 programs can carry a show package (byte 48 holds "
                                  "flags this machine's loader reads)");
  } else if (!isMz) {
    throw PackageError(player + " is not a program that can carry a show package");
  }
  // A player that already carries a package is cut back to its own image.
  uint32_t old = Le32(exe.data() + kPackageOffsetField);
  // An offset inside the file marks where an earlier package begins; cutting there makes
  // re-packaging replace it instead of stacking a second one.
  if (old >= kPackageOffsetField + 4 && old < exe.size()) exe.resize(old);
  std::vector<unsigned char> lib = library.empty() ? std::vector<unsigned char>() : slurp(library);
  std::vector<unsigned char> zipBytes = slurp(archive);
  if (exe.size() > UINT32_MAX) throw PackageError("player too large");
  const uint32_t p = uint32_t(exe.size());
  // The package starts right after the player image, so the stored offset is the image size.
  PutLe32(exe.data() + kPackageOffsetField, p);

  std::string tmp = out + ".part";
  // Mode 0755 keeps the result runnable; writing a .part file and renaming means out is replaced
  // only when every byte was written.
  Fd f(::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755));
  if (f.get() < 0) throw PackageError("cannot write " + tmp + ": " + std::strerror(errno));
  unsigned char head[8] = {'V', 'S', 'T', 'P', 'K', 'G', '0', '1'};
  unsigned char len[4];
  bool ok = WriteFully(f.get(), exe.data(), exe.size()) && WriteFully(f.get(), head, 8);
  PutLe32(len, uint32_t(lib.size()));
  ok = ok && WriteFully(f.get(), len, 4) && WriteFully(f.get(), lib.data(), lib.size());
  PutLe32(len, uint32_t(zipBytes.size()));
  ok = ok && WriteFully(f.get(), len, 4) && WriteFully(f.get(), zipBytes.data(), zipBytes.size());
  // close comes first in the expression so the descriptor is closed even after a failed write.
  ok = (::close(f.release()) == 0) && ok;
  if (!ok || ::rename(tmp.c_str(), out.c_str()) != 0) {
    ::unlink(tmp.c_str());
    throw PackageError("cannot write " + out);
  }
}

}  // namespace vistrola
