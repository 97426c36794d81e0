/*
 * Runs transition effects. Prepare claims the one process-wide preparation, creates a render
 * surface over the visible part of the rectangle and keeps what the control showed; Execute then
 * draws to screen, ExecuteToBitmaps to a frame callback. Both hand the pictures to RunPasses,
 * which runs one pass, or two through an intermediate picture, each by RunOnePass calling the
 * effect's ExecuteFrames. Off screen, a pass swaps in a clock driven by its frame count. Frames
 * reach the screen through ScreenUpdate and the callback through EmitFrame; CheckAbort polls for
 * aborts, and when prepared both execute paths end in UnPrepare, also on exceptions.
 */
#include "transitions/effect.h"

#include <QRegion>
#include <chrono>

#include "gfx/blit.h"

namespace vistrola {

namespace {
// Only one effect may hold a preparation at a time (UI thread only).
bool g_libraryPrepared = false;

// Virtual time of an off-screen pass: every frame drawn so far is worth one
// frame interval, and nothing ever waits.
class FrameClock final : public TEClock {
 public:
  // frames points at the pass's Frames counter, so time is frames times interval: at 25 fps the
  // interval is 40 ms, and after 10 frames Now gives 400.
  FrameClock(const int *frames, double interval) : frames_(frames), interval_(interval) {}
  double Now() override { return *frames_ * interval_; }
  // Waiting never blocks; time moves only as frames are drawn.
  void BusyWait(double) override {}

 private:
  const int *frames_;
  double interval_;
};

// Indexed by direction value, so the names must follow the enum from tedNone to tedOut; values
// past tedOut get "?" in DirectionName.
const char *const kDirectionNames[] = {"tedNone",     "tedRight",    "tedLeft",   "tedDown",
                                       "tedUp",       "tedDownRight", "tedDownLeft", "tedUpRight",
                                       "tedUpLeft",   "tedIn",       "tedOut"};
}  // namespace

TTEEffectDirection OppositeOf(TTEEffectDirection d) {
  switch (d) {
    case tedRight: return tedLeft;
    case tedLeft: return tedRight;
    case tedDown: return tedUp;
    case tedUp: return tedDown;
    case tedDownRight: return tedUpLeft;
    case tedUpLeft: return tedDownRight;
    case tedDownLeft: return tedUpRight;
    case tedUpRight: return tedDownLeft;
    case tedIn: return tedOut;
    case tedOut: return tedIn;
    default: return d;
  }
}

const char *DirectionName(TTEEffectDirection d) { return d <= tedOut ? kDirectionNames[d] : "?"; }

std::optional<TTEEffectDirection> ParseDirection(const std::string &s) {
  for (int i = 0; i <= tedOut; ++i)
    if (s == kDirectionNames[i]) return TTEEffectDirection(i);
  try {
    size_t used = 0;
    // Failing a name, only a whole decimal string from 0 to 255 is taken: "3" gives direction 3,
    // "3x" fails the used check, and stoi exceptions end in nullopt.
    int v = std::stoi(s, &used);
    if (used == s.size() && v >= 0 && v <= 255) return TTEEffectDirection(v);
  } catch (...) {
  }
  return std::nullopt;
}

TTransitionEffect::TTransitionEffect()
    : clock_(&DefaultEffectClock()),
      abortWatch_(clock_),
      rng_(uint32_t(std::chrono::steady_clock::now().time_since_epoch().count())) {}

// Destroying a prepared effect releases the process-wide preparation.
TTransitionEffect::~TTransitionEffect() { UnPrepare(); }

void TTransitionEffect::SetDirection(TTEEffectDirection d) {
  // acceptedDirections_ is a bit mask with bit d for direction d; a value above 15 or without its
  // bit is ignored and the old direction kept. A mask of 0b11110 accepts only 1 to 4.
  if (d > 15 || !((acceptedDirections_ >> d) & 1u)) return;
  direction_ = d;
}

void TTransitionEffect::SetClock(TEClock *clock) {
  // Null means the default clock; the abort stopwatch is reset and moved to the same clock.
  clock_ = clock ? clock : &DefaultEffectClock();
  abortWatch_.SetClock(clock_);
}

// A disabled effect still runs with FlickerFreeWhenDisabled, showing the new picture in one frame.
bool TTransitionEffect::Active() const { return Enabled || FlickerFreeWhenDisabled; }

int TTransitionEffect::Passes() const {
  switch (PassSetting) {
    case teTwoPasses: return 2;
    case tePaletteDependent: return display_.IsPalette() ? 2 : 1;
    default: return 1;
  }
}

bool TTransitionEffect::EffectiveReversed() const {
  // The first of two passes flips the direction when Pass2Options.Reversed is set and two passes
  // are allowed; reversed_ true and a flip give false.
  return reversed_ != (firstOfTwo_ && Pass2Options.Reversed && AllowsTwoPasses());
}

TTEEffectDirection TTransitionEffect::EffectiveDirection() const {
  return EffectiveReversed() ? OppositeDirection(direction_) : direction_;
}

bool TTransitionEffect::Prepare(TPictureControl &control, const QRect &r0) {
  // A second Prepare drops the first; another effect holding the preparation, or an invisible
  // control, makes it fail.
  if (prepared_) UnPrepare();
  if (!Active() || g_libraryPrepared) return false;
  if (!control.IsVisible()) return false;
  const QRect r = r0.intersected(control.ClientRect());
  if (r.isEmpty()) return false;
  try {
    control_ = &control;
    rect_ = r;
    surface_ = control.CreateRenderSurface(r);
    surface_->Show();
    prepared_ = true;
    // The flag is set together with prepared_ so UnPrepare, also from the catch below, clears it.
    g_libraryPrepared = true;
    // The surface starts out showing what the control showed; frames that
    // leave parts alone leave these pixels.
    shown_ = ToPixelFormat(control.GrabShown(r), WorkPixelFormat());
    if (Enabled && NeedsSource()) oldPicture_ = shown_;
  } catch (...) {
    UnPrepare();
    throw;
  }
  return true;
}

void TTransitionEffect::UnPrepare() {
  oldPicture_ = QImage();
  shown_ = QImage();
  if (surface_) {
    surface_->Hide();
    surface_.reset();
  }
  if (prepared_) g_libraryPrepared = false;
  prepared_ = false;
  pass2Running_ = firstOfTwo_ = false;
  control_ = nullptr;
}

void TTransitionEffect::Execute() {
  if (OnBeforeTransition) OnBeforeTransition(*this);
  if (!Active() || !prepared_) {
    if (!prepared_) surface_.reset();
    if (OnAfterTransition) OnAfterTransition(*this);
    return;
  }
  aborted_ = false;
  try {
    const PixelFormat wf = WorkPixelFormat();
    QImage newPicture = ToPixelFormat(control_->PaintOffscreen(rect_), wf);
    if (!Enabled) {
      surface_->Present(newPicture, newPicture.rect());
      surface_->EndFrame();
    } else {
      int frames = 0;
      RunPasses(true, newPicture, shown_, {}, nullptr, 0, &frames);
    }
    surface_->Hide();
    // The control repaints the rectangle from its own (new) picture; this is
    // what shows the new picture after an abort at the start of a pass.
    control_->Invalidate(rect_);
  } catch (...) {
    UnPrepare();
    throw;
  }
  UnPrepare();
  if (OnAfterTransition) OnAfterTransition(*this);
}

int TTransitionEffect::ExecuteToBitmaps(const Bitmap &newPicture, const Bitmap *background, FrameCallback onFrame,
                                        void *user, double fps) {
  if (OnBeforeTransition) OnBeforeTransition(*this);
  if (!Active() || !prepared_) {
    if (OnAfterTransition) OnAfterTransition(*this);
    return 0;
  }
  aborted_ = false;
  int frames = 0;
  try {
    const PixelFormat wf = WorkPixelFormat();
    // A background, when given, supplies the starting picture cut to the render rectangle;
    // otherwise it is what the control showed at Prepare.
    QImage start = background && !background->isNull() ? ToPixelFormat(background->copy(rect_), wf) : shown_;
    // The new picture at the render area's size; parts it does not cover
    // keep the starting picture.
    QImage dst = start.copy();
    QImage given = ToPixelFormat(newPicture, wf);
    // Pasted at the origin, so a smaller new picture leaves the rest of the starting picture.
    CopyRect(dst, QPoint(0, 0), given, given.rect());
    if (!Enabled) {
      start = dst;
      frames = 1;
      if (onFrame) onFrame(ToBitmap32(dst), user);
    } else {
      RunPasses(false, dst, start, std::move(onFrame), user, fps, &frames);
    }
  } catch (...) {
    UnPrepare();
    throw;
  }
  UnPrepare();
  if (OnAfterTransition) OnAfterTransition(*this);
  return frames;
}

void TTransitionEffect::RunPasses(bool realTime, const QImage &newPicture, const QImage &startCanvas,
                                  FrameCallback onFrame, void *user, double fps, int *frames) {
  const PixelFormat wf = WorkPixelFormat();
  // Options changed since Prepare may have changed the work format.
  oldPicture_ = ToPixelFormat(oldPicture_, wf);
  QImage canvas = ToPixelFormat(startCanvas, wf).copy();
  QImage dst = ToPixelFormat(newPicture, wf).copy();
  TTETransitionData proto;
  proto.Width = rect_.width();
  proto.Height = rect_.height();
  proto.WorkFormat = wf;
  proto.TrueColor = !IsPaletteFormat(wf);
  proto.RealTime = realTime;
  proto.FramesPerSecond = fps;
  proto.OnFrame = std::move(onFrame);
  proto.OnFrameUser = user;

  const int32_t savedMs = Milliseconds;
  // Restore puts Milliseconds back and clears the pass flags on every exit, exceptions included,
  // since distributed time halves Milliseconds for the run.
  struct Restore {
    TTransitionEffect *e;
    int32_t ms;
    ~Restore() {
      e->Milliseconds = ms;
      e->pass2Running_ = e->firstOfTwo_ = false;
    }
  } restore{this, savedMs};

  if (Passes() == 2) {
    QImage inter;
    if (Pass2Options.UseSolidColor) {
      inter = NewPicture(canvas.size(), wf);
      // "No colour" has nothing to fill with; black stands in for it.
      const QRgb c = Pass2Options.SolidColor == clNone ? qRgb(0, 0, 0) : ColorRefToRgb(Pass2Options.SolidColor);
      FillRect(inter, inter.rect(), PixelValueOf(c, wf));
    } else {
      // On screen the control is painted again for the intermediate picture; off screen the new
      // picture serves as it.
      inter = realTime ? ToPixelFormat(control_->PaintOffscreen(rect_), wf) : dst.copy();
    }
    // Distributed time gives each pass half: 1000 ms runs as two passes of 500.
    if (Pass2Options.DistributedTime) Milliseconds = savedMs / 2;
    bool ranFirst = false;
    if (AllowsTwoPasses()) {
      firstOfTwo_ = true;
      TTETransitionData data = proto;
      QImage src = oldPicture_;
      QImage interDst = inter.copy();
      // The first pass goes from the old picture to the intermediate, and the canvas is then set
      // to the intermediate so the second pass starts from it.
      RunOnePass(data, src, interDst, canvas, true, false);
      *frames += data.Frames;
      firstOfTwo_ = false;
      ranFirst = true;
      CopyRect(canvas, inter, inter.rect());
      if (realTime && surface_) {
        surface_->Present(canvas, canvas.rect());
        surface_->EndFrame();
      }
    }
    oldPicture_ = QImage();
    pass2Running_ = true;
    TTETransitionData data = proto;
    // start is true only when no first pass ran, so OnStartTransition fires once per run; only
    // this pass fires the end callbacks.
    RunOnePass(data, inter, dst, canvas, !ranFirst, true);
    *frames += data.Frames;
  } else {
    TTETransitionData data = proto;
    QImage src = oldPicture_;
    RunOnePass(data, src, dst, canvas, true, true);
    *frames += data.Frames;
  }
  if (aborted_) {
    // Whatever pass was cut short, the run ends on the new picture.
    CopyRect(canvas, dst, dst.rect());
    if (realTime && surface_) {
      surface_->Present(canvas, canvas.rect());
      surface_->EndFrame();
    }
  }
}

void TTransitionEffect::RunOnePass(TTETransitionData &data, QImage &src, QImage &dst, QImage &canvas, bool start,
                                   bool end) {
  QImage work;
  if (NeedsWorkBitmap()) {
    if (WorkBitmapIsSource() && !src.isNull()) {
      data.Bitmap = &src;
    } else {
      // A picture of its own, so that effects reading the source never see
      // their own frames.
      work = canvas.copy();
      data.Bitmap = &work;
    }
  }
  data.SrcBmp = src.isNull() ? nullptr : &src;
  data.DstBmp = &dst;
  data.Canvas = &canvas;

  // Milliseconds per virtual frame; without a frame rate each frame counts as 1 ms.
  FrameClock frameClock(&data.Frames, data.FramesPerSecond > 0 ? 1000.0 / data.FramesPerSecond : 1.0);
  TEClock *saved = clock_;
  if (!data.RealTime) SetClock(&frameClock);
  // Back restores the previous clock on every exit, exceptions included.
  struct Back {
    TTransitionEffect *e;
    TEClock *c;
    bool swap;
    ~Back() {
      if (swap) e->SetClock(c);
    }
  } back{this, saved, !data.RealTime};

  if (start && OnStartTransition) OnStartTransition(*this);
  abortWatch_.Start();
  ExecuteFrames(data);
  abortWatch_.Reset();
  if (end) {
    if (OnEndTransition) OnEndTransition(*this);
    if (OnFinalizeTransition) OnFinalizeTransition(*this, data);
  }
  // The work picture dies with this pass.
  data.Bitmap = nullptr;
  data.SrcBmp = nullptr;
}

void TTransitionEffect::CheckAbort(bool throttled) {
  if (aborted_) return;
  if (!AbortOnClick && !AbortOnEscape && !OnAbortQuery) return;
  // Throttled checks run only once more than abortCheckInterval_ ms have passed since the last
  // check.
  if (throttled && abortWatch_.Milliseconds() <= abortCheckInterval_) return;
  if (AbortOnClick && surface_ && surface_->TakePendingClick()) aborted_ = true;
  if (AbortOnEscape && surface_ && surface_->TakePendingEscape()) aborted_ = true;
  // The query callback is asked only when no click or Escape was taken, and its answer sets
  // aborted_.
  if (!aborted_ && OnAbortQuery) {
    bool abort = false;
    OnAbortQuery(*this, abort);
    aborted_ = abort;
  }
  abortWatch_.Reset();
  abortWatch_.Start();
}

void TTransitionEffect::ScreenUpdate(TTETransitionData &data) {
  if (data.RealTime && surface_) {
    const QImage &src = data.DrawCanvas();
    // Several dirty rectangles are presented one by one; otherwise one rectangle, UpdateRect if
    // set or else the whole area, grown by a single dirty rectangle, is presented minus ClipRect.
    if (data.DirtyRects.size() > 1) {
      for (const QRect &r : data.DirtyRects) surface_->Present(src, r);
    } else {
      QRect r = data.UpdateRectSet ? data.UpdateRect : data.Area();
      if (data.DirtyRects.size() == 1) r = r.united(data.DirtyRects.front());
      if (!r.isEmpty()) {
        if (data.ClipRect.isNull()) {
          surface_->Present(src, r);
        } else {
          for (const QRect &part : QRegion(r).subtracted(QRegion(data.ClipRect))) surface_->Present(src, part);
        }
      }
    }
    surface_->EndFrame();
  }
  data.DirtyRects.clear();
  data.UpdateRect = QRect();
  data.UpdateRectSet = false;
  data.ClipRect = QRect();
}

void TTransitionEffect::EmitFrame(TTETransitionData &data) {
  if (data.OnFrame) data.OnFrame(ToBitmap32(data.DrawCanvas()), data.OnFrameUser);
}

void TTransitionEffect::ShowFinal(TTETransitionData &data, bool toCallback) {
  CopyRect(*data.Canvas, *data.DstBmp, data.DstBmp->rect());
  if (data.RealTime && surface_) {
    surface_->Present(*data.Canvas, data.Canvas->rect());
    surface_->EndFrame();
  }
  data.Frames += 1;
  if (toCallback && data.OnFrame) data.OnFrame(ToBitmap32(*data.Canvas), data.OnFrameUser);
}

void TFlickerFreeTransition::ExecuteFrames(TTETransitionData &data) {
  // A single unthrottled abort check; on abort nothing is drawn here and RunPasses then copies in
  // the new picture.
  CheckAbort(false);
  if (Aborted()) return;
  // The work picture is also set to the new picture before the final frame.
  if (data.Bitmap) CopyRect(*data.Bitmap, *data.DstBmp, data.DstBmp->rect());
  ShowFinal(data, true);
}

}  // namespace vistrola
