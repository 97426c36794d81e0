// vistrola-tool render-transition --show SHOW --slide N [--fps F] [--size WxH] -o DIR
//
// Composes slide N-1 (for slide 0, a plain grey stand-in for the desktop) and
// slide N as the presentation does, and writes the frames of slide N's own
// transition, off screen, as DIR/frame-00000.png ...
#include <QFileInfo>
#include <QBuffer>
#include <QDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "media/image_load_thread.h"
#include "platform/messages.h"
#include "show/compose.h"
#include "show/compose_prepare.h"
#include "show/slide_show.h"
#include "tool/commands.h"
#include "transitions/picture_control.h"
#include "presentation/slide_prefetcher.h"
#include "presentation/transition_runner.h"

namespace vistrola::tool {
namespace {

constexpr char kUsage[] =
    "usage: vistrola-tool render-transition --show SHOW --slide N [--fps F] [--size WxH] -o DIR\n"
    "  N counts from 0; F frames a second (default 25); WxH the screen (default 1920x1080).\n";

}  // namespace

int RunRenderTransition(const Args &args) {
  // Without --show the command takes its other form, so the parsing below only runs when --show is
  // present.
  if (std::find(args.begin(), args.end(), "--show") == args.end()) return RunRenderEffectClass(args);
  std::string showPath, out;
  int slideIndex = -1, width = 1920, height = 1080;
  double fps = 25;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string &a = args[i];
    // Returns the next argument and advances i. An option with no value falls through to the
    // unexpected-argument branch.
    auto next = [&]() -> const std::string * { return i + 1 < args.size() ? &args[++i] : nullptr; };
    const std::string *v = nullptr;
    if (a == "--show" && (v = next())) {
      showPath = QFileInfo(QString::fromStdString(*v)).absoluteFilePath().toStdString();  // pictures resolve from the show's folder
    } else if (a == "--slide" && (v = next())) {
      char *end = nullptr;
      long n = std::strtol(v->c_str(), &end, 10);
      if (!end || *end || n < 0 || n > 1000000) {
        std::fprintf(stderr, "render-transition: --slide wants a number from 0\n");
        return 2;
      }
      slideIndex = int(n);
    } else if (a == "--fps" && (v = next())) {
      char *end = nullptr;
      fps = std::strtod(v->c_str(), &end);
      // Writing the test as !(…) also rejects NaN.
      if (!end || *end || !(fps > 0 && fps <= 240)) {
        std::fprintf(stderr, "render-transition: --fps wants a rate above 0, at most 240\n");
        return 2;
      }
    } else if (a == "--size" && (v = next())) {
      char x = 0, extra = 0;
      // Only a lowercase 'x' separates the two numbers here; a trailing character makes sscanf
      // return 4.
      if (std::sscanf(v->c_str(), "%d%c%d%c", &width, &x, &height, &extra) != 3 || x != 'x' ||
          width < 1 || height < 1 || width > 8192 || height > 8192) {
        std::fprintf(stderr, "render-transition: --size wants WxH (1..8192)\n");
        return 2;
      }
    } else if (a == "-o" && (v = next())) {
      out = *v;
    } else {
      std::fprintf(stderr, "render-transition: unexpected argument '%s'\n%s", a.c_str(), kUsage);
      return 2;
    }
  }
  if (showPath.empty() || slideIndex < 0 || out.empty()) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  RecordingMessageSink messages;
  TSlideShow show(ScreenInfo{width, height, 96}, messages);
  try {
    if (!show.Open(showPath)) {
      // The reasons for the failure come from the recorded messages.
      for (const auto &m : messages.entries) std::fprintf(stderr, "render-transition: %s\n", m.text.c_str());
      return 1;
    }
  } catch (const std::exception &e) {
    std::fprintf(stderr, "render-transition: %s\n", e.what());
    return 1;
  }
  if (slideIndex >= show.SlideCount()) {
    std::fprintf(stderr, "render-transition: the show has %d slides\n", show.SlideCount());
    return 1;
  }
  // mkpath creates any missing parent folders and succeeds when the folder already exists.
  if (!QDir().mkpath(QString::fromStdString(out))) {
    std::fprintf(stderr, "render-transition: cannot create %s\n", out.c_str());
    return 1;
  }
  show.NumberSlides();
  show.SetPlaying(true);

  // What the screen shows before the slide: the slide before it, or the
  // desktop's stand-in.
  Bitmap screen(width, height, kBitmapFormat);
  // Slide 0 has no slide before it.
  if (slideIndex == 0) {
    screen.fill(0xff808080u);
  } else {
    screen.fill(0xff000000u);
    try {
      // A failure on the earlier slide is only reported; the transition starts from whatever the
      // canvas then holds.
      ComposeAsPresented(show, slideIndex - 1, screen, nullptr);
    } catch (const std::exception &e) {
      std::fprintf(stderr, "render-transition: slide %d: %s\n", slideIndex - 1, e.what());
    }
  }
  std::unique_ptr<PreparedSlide> prepared = PrepareSlide(show, slideIndex, QSize(width, height), screen, nullptr, "", nullptr);
  if (!prepared->error.empty())
    std::fprintf(stderr, "render-transition: slide %d: %s\n", slideIndex, prepared->error.c_str());
  TSlide &copy = *prepared->slide;
  // A slide that cannot be displayed writes no frames and still exits 0.
  if (!copy.Displayable()) {
    std::printf("slide %d is not displayable: no transition\n", slideIndex);
    return 0;
  }
  const TTransition &descriptor = TransitionShown(copy, show.StyleSheet);

  // The frame callback captures nothing and reaches this state through frames.user.
  struct Sink {
    std::string dir;
    int written = 0;
    bool failed = false;
  } sink{out, 0, false};
  OffscreenFrames frames;
  frames.fps = fps;
  frames.user = &sink;
  frames.onFrame = [](const Bitmap &frame, void *user) {
    auto *s = static_cast<Sink *>(user);
    char name[32];
    // Frames are numbered from 0 in the order they arrive. written advances even when a save
    // fails, and failed stays set once set.
    std::snprintf(name, sizeof name, "/frame-%05d.png", s->written++);
    if (!frame.save(QString::fromStdString(s->dir + name), "PNG", 90)) s->failed = true;
  };
  // The virtual clock and a seed of slideIndex + 1 make runs of the same slide repeatable.
  VirtualClock clock;
  std::mt19937 random(slideIndex + 1);
  TOffscreenPictureControl control(screen);
  RunTransitionOptions options;
  options.offscreen = &frames;
  options.clock = &clock;
  options.random = &random;
  // count is the number of frames the transition produced, reported below.
  int count = RunSlideTransition(*prepared, descriptor, control, control.Picture(), show.StyleSheet.RandomTransitions,
                                 options);
  if (sink.failed) {
    std::fprintf(stderr, "render-transition: cannot write frames into %s\n", out.c_str());
    return 1;
  }
  std::printf("slide %d: transition %d, %d frames in %s\n", slideIndex, int(descriptor.TransitionNumber),
              count, out.c_str());
  return 0;
}

}  // namespace vistrola::tool
