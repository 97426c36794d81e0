#pragma once
// The two sides the show's sequencer drives: a stage that puts composed
// slides on view (the presentation window, or an off-screen renderer on
// virtual time) and a source that prepares the next slide.
#include <QRegion>
#include <QSize>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "presentation/effect_factory.h"
#include "show/slide.h"

namespace vistrola {

class TSlideShow;

// A slide fetched, decoded and composed at the canvas size, ready for its
// transition. Made by a slide source on its worker; then owned by the
// sequencer's thread.
struct PreparedSlide {
  int index = -1;
  std::unique_ptr<TSlide> slide;  // the copy with the style sheet applied, laid out
  Bitmap canvas;                  // the composed picture (wider or taller for a pan)
  QRegion region;                 // the opaque areas composing drew
  ZoomInputs zoom;                // filled when the slide zooms in from its predecessor
  bool hasZoom = false;
  int loadResult = 0;             // 0 picture read, 1 it could not be read
  std::string error;              // why composing stopped early; empty when it did not
};

class SlideStage {
 public:
  virtual ~SlideStage() = default;
  // The size slides are composed at (the picture control's).
  virtual QSize CanvasSize() const = 0;
  // What the picture control shows now: the base a slide composes over.
  virtual Bitmap CurrentPicture() const = 0;
  // A show starts: the first flicker-free effect from what is on view.
  virtual void BeginShow(const TSlideShow &show) = 0;
  // Brings the slide on view with the transition (a working copy the stage
  // may not keep) and returns when it is over. randomList: the rows a random
  // transition picks from.
  virtual void PresentSlide(const PreparedSlide &slide, const TTransition &transition,
                            const std::vector<uint8_t> &randomList) = 0;
  // A video slide plays in its picture box; the stage calls onEnded once
  // when it ends (not when StopVideo stops it). False: it cannot play.
  virtual bool PlayVideo(const TSlide &slide, std::function<void()> onEnded) = 0;
  virtual void StopVideo() = 0;
  // Shows or hides the pointer while the show runs.
  virtual void ApplyCursorRule(bool show) = 0;
  // The run is over with this result (1, or 2 when the user stopped it).
  virtual void RunEnded(int closeResult) = 0;
};

class SlideSource {
 public:
  virtual ~SlideSource() = default;
  // Starts preparing slide index of show at size over base (what is on view);
  // a request still in flight is finished and dropped first.
  virtual void Request(TSlideShow &show, int index, QSize size, Bitmap base) = 0;
  virtual bool HasRequest() const = 0;
  // Whether the request's result can be taken without waiting.
  virtual bool Ready() const = 0;
  // Calls fn on the sequencer's thread (through its scheduler) once the
  // request is ready; at once-posted when it already is.
  virtual void WhenReady(std::function<void()> fn) = 0;
  // Waits for the request and hands over its result; null without a request.
  virtual std::unique_ptr<PreparedSlide> Take() = 0;
  // Finishes and drops any request.
  virtual void Cancel() = 0;
};

}  // namespace vistrola
