#pragma once
// Lists and extracts members of the show archive into one folder. Stands in for
// the extraction library that travels in the package (its bytes are written out
// but never loaded).
//
// Threads: the start-up run and the presentation use it on the main thread, the
// slide preparation worker from its own thread; calls are serialised inside, so
// at most one extraction runs at a time. The progress handler runs on the
// calling thread.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "media/image_load_thread.h"

struct zip;

namespace vistrola {

class ArchiveExtractor {
 public:
  // Error codes: 0 success; the rest are ours.
  enum Error : int {
    kOk = 0,
    kNoArchive = 1,        // no archive set, or it cannot be opened/read as ZIP
    kMemberRead = 2,       // a member is damaged (bad data, CRC, wrong password)
    kWrite = 3,            // the output file cannot be written
    kUnsafeName = 4,       // a name that points outside the folder, or a link member
    kTooLarge = 5,         // a member larger than the size limit or the free disk space
  };
  // Members above this size are refused: no show needs one, and a tiny
  // archive can claim terabytes.
  static constexpr uint64_t kDefaultMaxMemberSize = uint64_t(1) << 30;
  enum class ProgressKind { NewFile, Update, TotalSize };
  using ProgressHandler = std::function<void(ProgressKind, const std::string &name, uint64_t n)>;

  ArchiveExtractor();
  ~ArchiveExtractor();
  ArchiveExtractor(const ArchiveExtractor &) = delete;
  ArchiveExtractor &operator=(const ArchiveExtractor &) = delete;

  // Opens the archive and reads its directory; "" closes it.
  void SetArchiveFileName(const std::string &path);
  const std::string &ArchiveFileName() const { return archivePath_; }
  // Member names in archive order (as stored, folders included).
  std::vector<std::string> Entries() const;
  size_t EntryCount() const;

  void SetBaseDirectory(const std::string &dir);  // trailing separator optional
  void ClearFileSpecs();
  void AddFileSpec(const std::string &spec);  // wildcard mask or member name

  // Extracts every member whose name or file-name part matches a spec, always
  // overwriting, into the base directory under the member's file-name part
  // (folders inside the archive are flattened: files land directly in the
  // base directory, never outside it). Returns and keeps the error code.
  int Extract();
  int ErrorCode() const { return error_; }
  void SetErrorCode(int code) { error_ = code; }
  const std::string &ErrorMessage() const { return message_; }
  // Files written by all extractions so far (full paths).
  std::vector<std::string> ExtractedFiles() const;

  void SetProgressHandler(ProgressHandler h) { progress_ = std::move(h); }
  void SetMaxMemberSize(uint64_t bytes) { maxMemberSize_ = bytes; }

  // The file a member becomes: its file-name part (folders inside the archive
  // are flattened). "" for a name that must not be extracted: an absolute
  // path, a drive letter, a ".." component (either separator), or an empty,
  // "." or ".." file name.
  static std::string OutputName(const std::string &member);

 private:
  int Fail(int code, std::string message);

  mutable std::recursive_mutex mutex_;
  zip *archive_ = nullptr;
  std::string archivePath_;
  std::vector<std::string> entries_;
  std::string baseDir_;
  std::vector<std::string> specs_;
  std::vector<std::string> extracted_;
  int error_ = kOk;
  std::string message_;
  ProgressHandler progress_;
  uint64_t maxMemberSize_ = kDefaultMaxMemberSize;
};

// What the presentation and the export fetch missing files through: the
// extractor (may be null: then nothing is fetched) extracting by name into
// showFile's folder. The extractor must outlive the result.
ArchiveFetch FetchThrough(ArchiveExtractor *extractor, const std::string &showFile);

}  // namespace vistrola
