// pack: builds a packaged player (player + package); unpack: the reverse, for
// looking into a packaged show without running it.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cstdio>

#include "platform/paths.h"
#include "platform/temp_folder.h"
#include "startup/archive_extractor.h"
#include "startup/attached_package.h"
#include "startup/work_folder.h"
#include "tool/commands.h"

namespace vistrola::tool {

namespace {
// Zips the plain files of a folder (not its sub-folders), show file first so
// the player finds it without scanning.
bool ZipFolder(const std::string &dir, const std::string &out, std::string *why) {
  // Only regular files directly in dir are listed; names starting with a dot are skipped, and stat
  // follows links, so a link to a regular file counts while sub-folders do not.
  std::vector<std::string> names;
  if (DIR *d = ::opendir(dir.c_str())) {
    while (dirent *e = ::readdir(d)) {
      std::string p = dir + "/" + e->d_name;
      struct stat st;
      if (e->d_name[0] != '.' && ::stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode))
        names.push_back(e->d_name);
    }
    ::closedir(d);
  } else {
    *why = "cannot read folder " + dir;
    return false;
  }
  // Show files (extension .bld in any case) come first, the rest in byte order of their names:
  // {"b.png", "Show.BLD", "a.txt"} becomes Show.BLD, a.txt, b.png.
  std::stable_sort(names.begin(), names.end(), [](const std::string &a, const std::string &b) {
    bool sa = LowerAnsi(ExtensionPart(a)) == ".bld", sb = LowerAnsi(ExtensionPart(b)) == ".bld";
    return sa != sb ? sa : a < b;
  });
  int err = 0;
  // An existing archive at out is replaced rather than added to.
  zip_t *z = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) {
    *why = "cannot create " + out;
    return false;
  }
  for (const std::string &n : names) {
    zip_source_t *src = zip_source_file(z, (dir + "/" + n).c_str(), 0, -1);
    // zip_file_add takes ownership of the source only on success, so a failed add must free it
    // here.
    if (!src || zip_file_add(z, n.c_str(), src, ZIP_FL_ENC_GUESS) < 0) {
      if (src) zip_source_free(src);
      *why = "cannot add " + n + ": " + zip_strerror(z);
      zip_discard(z);
      return false;
    }
  }
  // The files are read and the archive written only at zip_close; when it fails the handle stays
  // open and is discarded.
  if (zip_close(z) != 0) {
    *why = "cannot write " + out + ": " + zip_strerror(z);
    zip_discard(z);
    return false;
  }
  return true;
}
}  // namespace

int RunPack(const Args &args) {
  std::string player, source, out, library;
  std::vector<std::string> rest;
  // -o and --library each take the next argument, a later repeat overriding an earlier one;
  // everything else is positional.
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (args[i] == "--library" && i + 1 < args.size()) library = args[++i];
    else rest.push_back(args[i]);
  }
  if (rest.size() != 2 || out.empty()) {
    std::fprintf(stderr, "usage: vistrola-tool pack PLAYER SHOWDIR|ARCHIVE.zip -o OUT [--library FILE]\n");
    return 1;
  }
  player = rest[0];
  source = rest[1];
  std::string archive = source;
  std::string tmpZip;
  // A show folder is zipped to a temporary OUT.zip.part next to the output; an archive given
  // directly is used as it is.
  if (IsDirectory(source)) {
    tmpZip = out + ".zip.part";
    std::string why;
    if (!ZipFolder(source, tmpZip, &why)) {
      std::fprintf(stderr, "vistrola-tool: %s\n", why.c_str());
      ::unlink(tmpZip.c_str());
      return 1;
    }
    archive = tmpZip;
  }
  int rc = 0;
  try {
    WritePackagedPlayer(player, library, archive, out);
  } catch (const PackageError &e) {
    std::fprintf(stderr, "vistrola-tool: %s\n", e.what());
    rc = 1;
  }
  // The temporary zip is removed whether packing succeeded or raised PackageError.
  if (!tmpZip.empty()) ::unlink(tmpZip.c_str());
  return rc;
}

int RunUnpack(const Args &args) {
  std::string in, out;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "-o" && i + 1 < args.size()) out = args[++i];
    else if (in.empty()) in = args[i];
  }
  if (in.empty() || out.empty()) {
    std::fprintf(stderr, "usage: vistrola-tool unpack PACKAGED -o DIR\n");
    return 1;
  }
  // The trailing slash lets out + kArchiveFileName name a file inside the folder.
  if (!out.empty() && out.back() != '/') out += '/';
  std::string why;
  if (!CreateWorkFolder(out, &why)) {
    std::fprintf(stderr, "vistrola-tool: %s\n", why.c_str());
    return 1;
  }
  try {
    // The attached package is unpacked into out first; the extractor below then expands the
    // archive named kArchiveFileName found there.
    UnpackAttachedPackage(in, out);
  } catch (const PackageError &e) {
    std::fprintf(stderr, "vistrola-tool: %s: %s\n", in.c_str(), e.what());
    return 1;
  }
  ArchiveExtractor ex;
  ex.SetArchiveFileName(out + kArchiveFileName);
  ex.SetBaseDirectory(out);
  ex.AddFileSpec("*");
  // A setup error reported by ErrorCode stops before Extract is tried.
  if (ex.ErrorCode() != 0 || ex.Extract() != 0) {
    std::fprintf(stderr, "vistrola-tool: %s\n", ex.ErrorMessage().c_str());
    return 1;
  }
  for (const std::string &m : ex.Entries()) std::printf("%s\n", AnsiToUtf8(m).c_str());
  return 0;
}

}  // namespace vistrola::tool
