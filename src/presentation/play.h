#pragma once
// Playing a show: numbering, the player settings of a screen-saver run, the
// window, the slide prefetcher and the sequencer around it, and the clean-up
// when it ends.
#include <functional>
#include <optional>
#include <string>

#include "media/image_load_thread.h"
#include "platform/settings_store.h"
#include "presentation/slide_sounds.h"

namespace vistrola {

class TSlideShow;
class PresentationWindow;
class HostWindow;

struct PlayOptions {
  int startIndex = 0;
  bool noLoop = false;       // never repeat, whatever the show says
  bool screenSaver = true;   // settings apply, the show always loops, input ends it
  bool windowed = false;     // an ordinary window; only Escape ends the show
  HostWindow *hostWindow = nullptr;  // draw into another program's window
  // The stored settings, overridden for this run (command line).
  std::optional<bool> silent, hideMouseCursor;
  const ArchiveFetch *fetch = nullptr;
  std::string extractionFolder;
  const SettingsStore *settings = nullptr;  // null: the default store
  SlideSoundControl *sounds = nullptr;
  // Called with the window once it exists (e.g. to route termination to it);
  // the window lives until Play returns.
  std::function<void(PresentationWindow &)> onWindow;
};

// The player settings applied to the show's stored slides for a screen-saver
// run (silence, never waiting for a key); returns whether the cursor hides
// and, in silenced (may be null), whether the run is silent.
bool ApplyRunSettings(TSlideShow &show, const PlayOptions &options, bool *silenced = nullptr);

// Returns the run's result (1, or 2 when the user stopped the show).
int Play(TSlideShow &show, const PlayOptions &options);

}  // namespace vistrola
