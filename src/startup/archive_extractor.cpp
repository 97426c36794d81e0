/*
 * Wraps libzip to list a show archive's members and extract the ones matching wildcard specs,
 * flattened, into one base directory. SetArchiveFileName opens the archive and caches member
 * names, and SetBaseDirectory and the spec calls prepare an Extract. Extract first selects members
 * and sums their sizes, then writes each one. Every public method except the inline accessors
 * takes the recursive mutex. Errors go through Fail, and a failing member does not stop the
 * others, so the code returned is that of the last failure.
 */
#include "startup/archive_extractor.h"

#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_io.h"
#include "platform/paths.h"

namespace vistrola {

namespace {
// The packages' archives carry this fixed password; shipped archives are not
// encrypted, but an encrypted member then still extracts.
constexpr const char *kArchivePassword = "KQMZ";

}  // namespace

ArchiveExtractor::ArchiveExtractor() = default;

ArchiveExtractor::~ArchiveExtractor() {
  if (archive_) zip_discard(archive_);
}

// Stores the code and message and hands the code back so callers can return it directly; a later
// failure overwrites an earlier one.
int ArchiveExtractor::Fail(int code, std::string message) {
  error_ = code;
  message_ = std::move(message);
  return code;
}

void ArchiveExtractor::SetArchiveFileName(const std::string &path) {
  std::lock_guard lock(mutex_);
  // The old archive, member list, error and message are all reset before opening, so a failed open
  // leaves no stale entries.
  if (archive_) {
    zip_discard(archive_);
    archive_ = nullptr;
  }
  entries_.clear();
  archivePath_ = path;
  error_ = kOk;
  message_.clear();
  if (path.empty()) return;
  int err = 0;
  archive_ = zip_open(path.c_str(), ZIP_RDONLY, &err);
  if (!archive_) {
    zip_error_t ze;
    zip_error_init_with_code(&ze, err);
    Fail(kNoArchive, std::string("cannot open archive: ") + zip_error_strerror(&ze));
    zip_error_fini(&ze);
    return;
  }
  // A default password lets an encrypted member decrypt without a per-file password.
  zip_set_default_password(archive_, kArchivePassword);
  zip_int64_t n = zip_get_num_entries(archive_, 0);
  for (zip_int64_t i = 0; i < n; ++i) {
    const char *name = zip_get_name(archive_, zip_uint64_t(i), ZIP_FL_ENC_RAW);
    // A name libzip cannot return is kept as "" so list positions still match archive indices;
    // Extract skips such entries.
    entries_.push_back(name ? name : "");
  }
}

std::vector<std::string> ArchiveExtractor::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

size_t ArchiveExtractor::EntryCount() const {
  std::lock_guard lock(mutex_);
  return entries_.size();
}

void ArchiveExtractor::SetBaseDirectory(const std::string &dir) {
  std::lock_guard lock(mutex_);
  baseDir_ = dir;
  // Appending the separator once lets Extract build output paths by plain concatenation.
  if (!baseDir_.empty() && baseDir_.back() != '/') baseDir_ += '/';
}

void ArchiveExtractor::ClearFileSpecs() {
  std::lock_guard lock(mutex_);
  specs_.clear();
}

void ArchiveExtractor::AddFileSpec(const std::string &spec) {
  std::lock_guard lock(mutex_);
  specs_.push_back(spec);
}

std::vector<std::string> ArchiveExtractor::ExtractedFiles() const {
  std::lock_guard lock(mutex_);
  return extracted_;
}

std::string ArchiveExtractor::OutputName(const std::string &member) {
  if (member.empty() || member[0] == '/' || member[0] == '\\') return {};
  if (member.size() >= 2 && member[1] == ':') return {};  // a drive letter
  size_t start = 0;
  // Using <= also visits the last component when the name ends in a separator; both separators
  // split components, so "a\..\b" is refused like "a/../b".
  while (start <= member.size()) {
    size_t end = member.find_first_of("/\\", start);
    if (end == std::string::npos) end = member.size();
    if (member.compare(start, end - start, "..") == 0) return {};
    start = end + 1;
  }
  // Members in different folders with the same file-name part map to the same output file, and the
  // later one overwrites.
  std::string name = NamePart(member);
  if (name.empty() || name == ".") return {};
  return name;
}

int ArchiveExtractor::Extract() {
  std::lock_guard lock(mutex_);
  error_ = kOk;
  message_.clear();
  if (!archive_) return Fail(kNoArchive, "no archive is open");

  std::vector<zip_uint64_t> chosen;
  uint64_t total = 0;
  for (size_t i = 0; i < entries_.size(); ++i) {
    const std::string &member = entries_[i];
    // Folder entries end in a separator and have nothing to write.
    if (member.empty() || member.back() == '/' || member.back() == '\\') continue;
    std::string name = NamePart(member);
    bool match = std::any_of(specs_.begin(), specs_.end(), [&](const std::string &s) {
      // A spec may match either the full stored path or only the file-name part.
      return MatchesMask(s, member) || MatchesMask(s, name);
    });
    if (!match) continue;
    chosen.push_back(i);
    zip_stat_t st;
    // Only sizes libzip reports are counted; the total feeds the TotalSize progress event and no
    // limit check.
    if (zip_stat_index(archive_, i, 0, &st) == 0 && (st.valid & ZIP_STAT_SIZE)) total += st.size;
  }
  // With nothing selected the earlier reset leaves the code at kOk.
  if (chosen.empty()) return kOk;
  if (progress_) progress_(ProgressKind::TotalSize, {}, total);

  std::vector<char> buf(1 << 16);
  for (zip_uint64_t index : chosen) {
    const std::string &member = entries_[index];
    std::string outName = OutputName(member);
    if (outName.empty()) {
      Fail(kUnsafeName, "unusable member name: " + member);
      continue;
    }
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // For members made on Unix the upper 16 bits of the external attributes hold the file mode, so
    // a symbolic link is refused before anything is opened.
    if (zip_file_get_external_attributes(archive_, index, 0, &opsys, &attributes) == 0 &&
        opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK) {
      Fail(kUnsafeName, "link member refused: " + member);
      continue;
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(archive_, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      Fail(kMemberRead, member + ": size unknown");
      continue;
    }
    struct statvfs fs;
    // Free space is read for the base directory's filesystem and compared with this member's size
    // alone.
    const bool knowSpace = ::statvfs(baseDir_.empty() ? "." : baseDir_.c_str(), &fs) == 0;
    if (st.size > maxMemberSize_ ||
        (knowSpace && st.size > uint64_t(fs.f_bavail) * uint64_t(fs.f_frsize))) {
      Fail(kTooLarge, member + ": " + std::to_string(st.size) + " bytes is more than can be extracted");
      continue;
    }
    if (progress_) progress_(ProgressKind::NewFile, outName, 0);
    zip_file_t *zf = zip_fopen_index(archive_, index, 0);
    if (!zf) {
      Fail(kMemberRead, member + ": " + zip_strerror(archive_));
      continue;
    }
    // The file is opened with mode 0600, which applies only on creation; O_TRUNC replaces the
    // content of an existing file.
    std::string outPath = baseDir_ + outName;
    // O_NOFOLLOW: a link planted under the member's name must not redirect the write.
    int fd = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      zip_fclose(zf);
      Fail(kWrite, outPath + ": " + std::strerror(errno));
      continue;
    }
    bool ok = true;
    uint64_t written = 0;
    for (;;) {
      zip_int64_t n = zip_fread(zf, buf.data(), buf.size());
      if (n < 0) {
        Fail(kMemberRead, member + ": " + zip_file_strerror(zf));
        ok = false;
        break;
      }
      if (n == 0) break;
      written += uint64_t(n);
      // The limits above were checked against the stated size, so stopping here keeps a member
      // from writing more than was allowed.
      if (written > st.size) {  // never more than the member said it holds
        Fail(kMemberRead, member + ": more data than its stated size");
        ok = false;
        break;
      }
      if (!WriteFully(fd, buf.data(), size_t(n))) {
        Fail(kWrite, outPath + ": " + std::strerror(errno));
        ok = false;
        break;
      }
      if (progress_) progress_(ProgressKind::Update, outName, uint64_t(n));
    }
    zip_fclose(zf);
    // A write error may surface only on close; ok is tested first so an earlier message is kept.
    if (::close(fd) != 0 && ok) {
      Fail(kWrite, outPath + ": " + std::strerror(errno));
      ok = false;
    }
    if (!ok) {
      ::unlink(outPath.c_str());  // never leave a truncated file that looks whole
      continue;
    }
    // Each path is recorded once, so extracting a member again does not grow the list.
    if (std::find(extracted_.begin(), extracted_.end(), outPath) == extracted_.end())
      extracted_.push_back(outPath);
  }
  return error_;
}

ArchiveFetch FetchThrough(ArchiveExtractor *extractor, const std::string &showFile) {
  ArchiveFetch fetch;
  if (!extractor) return fetch;
  fetch.baseDirectory = FolderPart(showFile);
  // The lambda holds the raw pointer, hence the lifetime rule; each call replaces all specs with
  // the given names.
  fetch.extract = [extractor](const std::vector<std::string> &names) {
    extractor->ClearFileSpecs();
    for (const std::string &n : names) extractor->AddFileSpec(n);
    const int code = extractor->Extract();
    if (code != 0 && code != 100) throw std::runtime_error(extractor->ErrorMessage());
  };
  return fetch;
}

}  // namespace vistrola
