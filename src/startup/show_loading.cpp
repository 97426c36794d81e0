/*
 * Reads a show file into a LoadedShow sized for a given screen or the primary one, and turns a
 * reader fault into a partial load rather than a failure.
 */
#include "startup/show_loading.h"

#include <QGuiApplication>
#include <QScreen>

#include "show/show_stream.h"

namespace vistrola {

ScreenInfo CurrentScreenInfo() {
  ScreenInfo s;
  if (QScreen *scr = QGuiApplication::primaryScreen()) {
    QSize size = scr->size();
    if (size.width() > 0 && size.height() > 0) {
      s.width = size.width();
      s.height = size.height();
    }
    // Rounded to the nearest whole number, so 95.6 gives 96.
    int dpi = int(scr->logicalDotsPerInch() + 0.5);
    if (dpi > 0) s.dpi = dpi;
  }
  return s;
}

std::unique_ptr<LoadedShow> LoadShow(const std::string &showFile, MessageSink &messages,
                                     std::optional<ScreenInfo> screen) {
  auto loaded = std::make_unique<LoadedShow>();
  loaded->show = std::make_unique<TSlideShow>(screen.value_or(CurrentScreenInfo()), messages,
                                              &loaded->thumbnails);
  try {
    loaded->opened = loaded->show->Open(showFile);
  } catch (const ShowReadError &e) {
    // Still counted as opened, so the caller can play the slides read before the fault.
    loaded->opened = true;
    loaded->readError = e.what();
  }
  return loaded;
}

}  // namespace vistrola
