#pragma once
// The start-up run: unpack the show package into the work folder, install the
// show's fonts, hand the show file to the player (or the preview), clean up.
#include <functional>
#include <string>
#include <vector>

#include "platform/messages.h"
#include "startup/archive_extractor.h"
#include "startup/work_folder.h"

namespace vistrola {

enum class PackageKind {
  Executable,  // a program with a package attached (our own executable by default)
  Zip,         // the show archive itself
  ShowFile,    // a show file on disk; nothing to unpack
};

// Decides by content: a ZIP signature, a show-file signature, else a program.
PackageKind SniffPackageKind(const std::string &path);

// What the run hands the show to. Runs on the main thread; extractor stays
// valid (and its archive open) until the call returns; it is null for a show
// file given directly.
class ShowHost {
 public:
  virtual ~ShowHost() = default;
  virtual void Play(const std::string &showFile, ArchiveExtractor *extractor) = 0;
  virtual void Preview(const std::string &showFile) = 0;
};

struct RunOptions {
  std::string packagePath;  // executable, archive or show file
  PackageKind kind = PackageKind::Executable;
  bool preview = false;
  std::string tempFolder;  // with trailing "/"
};

enum class RunResult {
  Played,         // the show was handed to the host (whatever the host made of it)
  OpenFailed,     // the package file cannot be opened ("Unable to open..." shown)
  PackageFailed,  // no package, or a damaged one: silent end
  ExtractFailed,  // the archive could not be extracted: silent end
  FolderFailed,   // the work folder cannot be made safely
};

class FreeStandingRun {
 public:
  FreeStandingRun(RunOptions options, MessageSink &messages, ShowHost &host);

  RunResult Run();

  // Valid during and after Run.
  const std::string &WorkFolder() const { return workFolder_; }
  const std::vector<std::string> &MemberNames() const { return members_; }
  const std::string &ShowFileName() const { return showFileName_; }
  const std::string &Status() const { return label_; }
  // Progress 0..max as the (hidden) status window would show it.
  int ProgressPosition() const { return progressPos_; }
  int ProgressMax() const { return progressMax_; }
  // Why the run ended without playing (for a diagnostic on stderr).
  const std::string &FailureReason() const { return reason_; }

  // Clean-up may also be asked for from a signal's aftermath; it is idempotent.
  void CleanUp();

 private:
  void OnProgress(ArchiveExtractor::ProgressKind kind, const std::string &name, uint64_t n);

  RunOptions options_;
  MessageSink &messages_;
  ShowHost &host_;
  ArchiveExtractor extractor_;
  std::string workFolder_;
  std::vector<std::string> members_;
  std::vector<std::string> fonts_;
  std::string showFileName_;
  std::string label_;
  std::string reason_;
  uint64_t total_ = 0, done_ = 0;
  int progressPos_ = 0, progressMax_ = 100;
  bool cleaned_ = false;
  RunFolder folder_;
};

}  // namespace vistrola
