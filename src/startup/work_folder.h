#pragma once
// The per-run folder the package is unpacked into. Every run has its own:
// screen-saver hosts start copies side by side (one per monitor, the next
// one of a cycle while the last is still ending), and no run may delete
// another's files.
#include <string>

namespace vistrola {

// "NAME~p" for a preview run, "NAME~s" for a full-screen run: NAME is the
// package file's name without its extension. Each run's folder is the temp
// folder + this stem + "." + the process id.
std::string WorkFolderStem(const std::string &packagePath, bool preview);

// Creates the folder (mode 0700). An existing folder is reused only when it is
// a real directory owned by us: another user's folder or a link planted under
// our name must never receive our files. Returns false with a reason otherwise.
bool CreateWorkFolder(const std::string &folder, std::string *why);

// Deletes every plain file directly in the folder (read-only ones too; links
// are removed, never followed), then the folder itself when it is empty.
// Errors are ignored.
void RemoveWorkFolder(const std::string &folder);

// One run's folder, held for as long as the object lives: a lock on the
// folder tells other runs that it is in use (the kernel drops it when the
// process dies, however it dies).
class RunFolder {
 public:
  RunFolder() = default;
  ~RunFolder();  // releases the lock; the folder stays unless Remove ran
  RunFolder(const RunFolder &) = delete;
  RunFolder &operator=(const RunFolder &) = delete;

  // temp folder + stem + "." + pid; when that name is taken by something we
  // must not use (a link, another user's folder, a live run in another PID
  // namespace) the next free "-N" variant. A folder of ours that nobody holds
  // (a dead run that had our pid) is emptied and taken over.
  bool Create(const std::string &tempFolder, const std::string &packagePath, bool preview,
              std::string *why);
  // Deletes the folder and its files, then lets go of the lock.
  void Remove();
  // With a trailing "/"; empty until Create succeeded.
  const std::string &path() const { return path_; }

 private:
  std::string path_;
  int lock_ = -1;
};

// Removes the folders of this package's runs that died without cleaning up:
// their process is gone and nothing holds their lock. Folders of live runs,
// of other users and anything that is not a plain folder of ours stay.
// Returns how many were removed.
int SweepDeadRunFolders(const std::string &tempFolder, const std::string &packagePath);

}  // namespace vistrola
