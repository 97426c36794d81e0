/*
 * Carries one start-up run from a package path to a show handed to a ShowHost, and keeps progress
 * text and position for a status display. SniffPackageKind classifies a path by its first bytes
 * and then its extension. Run either plays a show file in place, or makes a work folder, copies
 * out an attached package when needed, extracts support files and then the show member, and passes
 * the extracted show file to the host. Every exit after the folder exists goes through CleanUp,
 * which the cleaned_ flag makes act once.
 */
#include "startup/free_standing_run.h"

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstring>

#include "platform/fonts.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "startup/attached_package.h"
#include "startup/work_folder.h"

namespace vistrola {

PackageKind SniffPackageKind(const std::string &path) {
  unsigned char head[24] = {};
  ssize_t n = 0;
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    n = ::read(fd, head, sizeof head);
    ::close(fd);
  }
  // "PK" followed by 3 or 5 is a ZIP local file header or end-of-central-directory record, so an
  // empty archive also counts as a ZIP.
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' && (head[2] == 3 || head[2] == 5))
    return PackageKind::Zip;
  // A show file opens with a length byte and one of the two product names.
  auto sig = [&](const char *word) {
    size_t len = std::strlen(word);
    // The first byte must exceed the word's length, and more than the word must have been read. A
    // short or unreadable file, with n of 0 or -1, never matches.
    return n > ssize_t(len) && head[0] > len && std::memcmp(head + 1, word, len) == 0;
  };
  if (sig("Vistrola ") || sig("Brindlewick ")) return PackageKind::ShowFile;
  std::string ext = LowerAnsi(ExtensionPart(path));
  // With no signature, only the extension decides; everything else, including a path that cannot
  // be opened, is taken as a program.
  if (ext == ".bld" || ext == ".sho") return PackageKind::ShowFile;
  return PackageKind::Executable;
}

FreeStandingRun::FreeStandingRun(RunOptions options, MessageSink &messages, ShowHost &host)
    : options_(std::move(options)), messages_(messages), host_(host) {
  // The handler calls back into this object, so it must not outlive the extractor it registers
  // with.
  extractor_.SetProgressHandler(
      [this](ArchiveExtractor::ProgressKind k, const std::string &name, uint64_t n) {
        OnProgress(k, name, n);
      });
}

void FreeStandingRun::OnProgress(ArchiveExtractor::ProgressKind kind, const std::string &name,
                                 uint64_t n) {
  switch (kind) {
    case ArchiveExtractor::ProgressKind::NewFile:
      label_ = "Extracting " + NamePart(name);
      break;
    case ArchiveExtractor::ProgressKind::TotalSize:
      total_ = n;
      done_ = 0;
      progressMax_ = 1001;
      progressPos_ = 1;
      break;
    case ArchiveExtractor::ProgressKind::Update:
      done_ += n;
      // Position runs from 1 to 1001. With total 2000 and 500 bytes done, 1 + lround(250.0) gives
      // 251. Updates before a TotalSize only add to done_.
      if (total_) progressPos_ = 1 + int(std::lround(1000.0 * double(done_) / double(total_)));
      break;
  }
}

RunResult FreeStandingRun::Run() {
  if (options_.kind == PackageKind::ShowFile) {
    // A show on disk plays in place: its fonts sit beside it.
    showFileName_ = options_.packagePath;
    std::string folder = FolderPart(showFileName_);
    // An empty folder part means the current directory.
    RegisterShowFonts(folder.empty() ? "./" : folder, &fonts_);
    if (options_.preview)
      host_.Preview(showFileName_);
    else
      host_.Play(showFileName_, nullptr);
    UnregisterShowFonts(folder, &fonts_);
    fonts_.clear();
    // No work folder was made, so marking cleaned_ keeps a later CleanUp from touching anything.
    cleaned_ = true;
    return RunResult::Played;
  }

  // Runs of this package that died left their folders; nobody else will
  // remove them.
  SweepDeadRunFolders(options_.tempFolder, options_.packagePath);
  if (!folder_.Create(options_.tempFolder, options_.packagePath, options_.preview, &reason_)) {
    cleaned_ = true;  // nothing of ours to remove
    return RunResult::FolderFailed;
  }
  workFolder_ = folder_.path();

  std::string archive;
  if (options_.kind == PackageKind::Executable) {
    try {
      UnpackAttachedPackage(options_.packagePath, workFolder_);
    } catch (const PackageOpenError &e) {
      messages_.Show("Error", "Unable to open the program file for input.", MessageIcon::Error);
      reason_ = e.what();
      CleanUp();
      return RunResult::OpenFailed;
    } catch (const PackageError &e) {
      // A damaged package ends the run silently; what was written is removed.
      reason_ = e.what();
      CleanUp();
      return RunResult::PackageFailed;
    }
    // kArchiveFileName is appended to the work folder without adding a separator.
    archive = workFolder_ + kArchiveFileName;
    TraceMark("package-copied");
  } else {
    archive = options_.packagePath;
  }

  extractor_.SetArchiveFileName(archive);
  if (extractor_.ErrorCode() != ArchiveExtractor::kOk) {
    reason_ = extractor_.ErrorMessage();
    CleanUp();
    return RunResult::PackageFailed;
  }
  extractor_.SetBaseDirectory(workFolder_);
  members_ = extractor_.Entries();

  extractor_.ClearFileSpecs();
  if (!options_.preview) {
    // A full run first extracts only libraries, fonts and sounds. A preview skips this, and the
    // code below is whatever SetArchiveFileName left.
    for (const char *mask : {"*.dll", "*.ttf", "*.mp3", "*.wav"}) extractor_.AddFileSpec(mask);
    extractor_.Extract();
  }
  int code = extractor_.ErrorCode();
  std::string showMember;
  // Code 100 from the first pass is accepted as well as 0, and it is reset before the second pass.
  if (code == 0 || code == 100) {
    extractor_.SetErrorCode(0);
    extractor_.ClearFileSpecs();
    for (const std::string &m : members_) {
      std::string lower = LowerAnsi(m);
      // The first member whose lowered name contains ".bld" anywhere is the show, and the last
      // member is used if none does. showMember stays lowered when passed to AddFileSpec.
      if (lower.find(".bld") != std::string::npos) {
        showMember = lower;
        break;
      }
    }
    if (showMember.empty() && !members_.empty()) showMember = LowerAnsi(members_.back());
    extractor_.AddFileSpec(showMember);
    code = extractor_.Extract();
  }
  label_.clear();
  // Fills the progress bar whether or not extraction succeeded.
  progressPos_ = progressMax_;

  if (code != 0) {
    reason_ = extractor_.ErrorMessage();
    CleanUp();
    return RunResult::ExtractFailed;
  }
  TraceMark("extracted");
  RegisterShowFonts(workFolder_, &fonts_);
  // Members land flattened in the folder; the name is found case-insensitively.
  showFileName_ = ResolveOnDisk(workFolder_ + ArchiveExtractor::OutputName(showMember));
  if (options_.preview)
    host_.Preview(showFileName_);
  else
    host_.Play(showFileName_, &extractor_);
  CleanUp();
  return RunResult::Played;
}

void FreeStandingRun::CleanUp() {
  // The archive is closed and the fonts unregistered before the folder is removed.
  if (cleaned_) return;
  cleaned_ = true;
  extractor_.SetArchiveFileName("");
  UnregisterShowFonts(workFolder_, &fonts_);
  fonts_.clear();
  // Progress restarts on a scale of the member count plus two for the clean-up phase, and nothing
  // in this function advances it.
  progressMax_ = int(members_.size()) + 2;
  progressPos_ = 0;
  label_ = "Cleaning up...";
  folder_.Remove();
}

}  // namespace vistrola
