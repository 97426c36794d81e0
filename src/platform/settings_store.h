#pragma once
// The player's two per-user settings, kept in an INI file in the user's config
// folder (section "Settings", values "0"/"1").
#include <string>

namespace vistrola {

struct PlayerSettings {
  bool Silent = true;           // suppress sound
  bool HideMouseCursor = true;  // hide the pointer while the show plays
};

class SettingsStore {
 public:
  // path: the INI file; empty means the default per-user location.
  explicit SettingsStore(std::string path = {});
  // Missing file, section or value, or a value that is not a number: true.
  PlayerSettings Read() const;
  // Returns false when the file cannot be written.
  bool Write(const PlayerSettings &s) const;
  const std::string &path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vistrola
