#pragma once
// The per-run folder the package is unpacked into.
#include <string>

namespace vistrola {

// temp folder + the package file's name without its extension + "~p/" for a
// preview run or "~s/" for a full-screen run.
std::string WorkFolderFor(const std::string &tempFolder, const std::string &packagePath,
                          bool preview);

// Creates the folder (mode 0700). An existing folder is reused only when it is
// a real directory owned by us: another user's folder or a link planted under
// our name must never receive our files. Returns false with a reason otherwise.
bool CreateWorkFolder(const std::string &folder, std::string *why);

// Deletes every plain file directly in the folder (read-only ones too; links
// are removed, never followed), then the folder itself when it is empty.
// Errors are ignored.
void RemoveWorkFolder(const std::string &folder);

}  // namespace vistrola
