// Any bytes given to the show reader: it must read or refuse them with its own
// errors, never crash, and leave a show whose slides and thumbnails are usable.
#include <QGuiApplication>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/messages.h"
#include "show/show_stream.h"
#include "show/slide_show.h"

using namespace vistrola;

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  static QGuiApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  RecordingMessageSink messages;
  ThumbnailList thumbnails;
  TSlideShow show(ScreenInfo{640, 480, 96}, messages, &thumbnails);
  auto bytes = std::make_shared<const std::vector<uint8_t>>(data, data + size);
  try {
    show.OpenBytes("/fuzz/Show Folder/show.bld", bytes);
  } catch (const ShowReadError &) {
  }
  // What a player does next with a show: copies with the style sheet applied
  // and thumbnails for the preview.
  for (int i = 0; i < show.SlideCount() && i < 64; ++i) {
    TSlide copy(&show);
    copy.ApplyStyleSheet(*show.SlideAt(i), show.StyleSheet, true);
    (void)copy.Predecessor();
    (void)copy.Schedule.IsActiveNow(45292.5);
    Bitmap thumb;
    copy.GetThumbnail(thumb);
  }
  return 0;
}
