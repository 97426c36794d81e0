#pragma once
// Reading the run's show for whichever host takes it (play, preview, describe).
#include <memory>
#include <optional>
#include <string>

#include "platform/messages.h"
#include "platform/screen.h"
#include "show/slide_show.h"
#include "show/thumbnail_list.h"

namespace vistrola {

// The primary screen's size and DPI (1920x1080 at 96 when there is none).
ScreenInfo CurrentScreenInfo();

// A show read for the current screen, with its thumbnail list.
struct LoadedShow {
  ThumbnailList thumbnails;
  std::unique_ptr<TSlideShow> show;
  bool opened = false;     // false: missing or refused (the user was told)
  std::string readError;   // a malformed file: the reader's message; the
                           // slides read before the fault are kept
};

// Main thread (needs the application's screen). screen: the monitor the show
// appears on; none means the primary screen.
std::unique_ptr<LoadedShow> LoadShow(const std::string &showFile, MessageSink &messages,
                                     std::optional<ScreenInfo> screen = std::nullopt);

}  // namespace vistrola
