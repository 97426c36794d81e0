#pragma once
// The effects framework: an effect animates a picture control from the
// picture it shows to a new one. The caller prepares the effect on the
// control (the old picture is captured and a render surface covers the
// rectangle), changes the control's picture, and executes: frames play on the
// surface, the last one is exactly the new picture, and the surface goes away.
// Everything here runs on the UI thread.
#include <QImage>
#include <QRect>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "gfx/pixel_format.h"
#include "transitions/effect_types.h"
#include "transitions/clock.h"
#include "transitions/picture_control.h"

namespace vistrola {

// Raised by the framework and the effects; the descriptor swallows it.
class TransitionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The depth the effect runs at, and what the processor offers.
struct DisplayInfo {
  PixelFormat format = PixelFormat::pf32bit;
  bool mmx = true;
  bool IsPalette() const { return IsPaletteFormat(format); }
};

// A colour that stands for "no colour".
inline constexpr uint32_t clNone = 0x1FFFFFFF;

struct TTEPass2OptionsType {
  bool DistributedTime = false;
  bool Reversed = false;
  bool UseSolidColor = true;
  uint32_t SolidColor = clNone;  // 0x00BBGGRR
};

TTEEffectDirection OppositeOf(TTEEffectDirection d);
const char *DirectionName(TTEEffectDirection d);
// "tedLeft" or a number; nullopt when neither.
std::optional<TTEEffectDirection> ParseDirection(const std::string &s);
// Accepted-direction sets.
inline constexpr uint16_t kDirNone = 1u << tedNone;
inline constexpr uint16_t kDirFour = (1u << tedRight) | (1u << tedLeft) | (1u << tedDown) | (1u << tedUp);  // 30
inline constexpr uint16_t kDirAll = 0x7FE;  // tedRight .. tedOut

class TTransitionEffect;

// Receives the frame just composed (render-area sized, 32-bit).
using FrameCallback = std::function<void(const Bitmap &frame, void *user)>;

// Made per pass by the framework and freed after it. Pictures are not owned.
struct TTETransitionData {
  QImage *Bitmap = nullptr;        // work picture; may be null: frames go straight on Canvas
  const QImage *SrcBmp = nullptr;  // the pass starts from it; null when the effect needs no source
  QImage *DstBmp = nullptr;        // the pass ends on it (an effect may draw into it)
  QImage *Canvas = nullptr;        // the render surface's picture, or the off-screen frame
  int Width = 0, Height = 0;
  vistrola::PixelFormat WorkFormat = PixelFormat::pf32bit;
  bool TrueColor = true;
  bool RealTime = true;
  double FramesPerSecond = 0;
  FrameCallback OnFrame;  // off-screen only; may be empty
  void *OnFrameUser = nullptr;
  int Frames = 0;

  // What the current frame changed, for the screen update.
  std::vector<QRect> DirtyRects;
  QRect UpdateRect;  // meaningful once UpdateRectSet
  bool UpdateRectSet = false;
  QRect ClipRect;

  // Adds r to the frame's update rectangle.
  void MarkDirty(const QRect &r) {
    UpdateRect = UpdateRectSet ? UpdateRect.united(r) : r;
    UpdateRectSet = true;
  }

  QImage &DrawCanvas() { return Bitmap ? *Bitmap : *Canvas; }
  QRect Area() const { return QRect(0, 0, Width, Height); }
};

class TTransitionEffect {
 public:
  TTransitionEffect();
  virtual ~TTransitionEffect();
  TTransitionEffect(const TTransitionEffect &) = delete;
  TTransitionEffect &operator=(const TTransitionEffect &) = delete;

  // Published.
  bool AbortOnClick = false;
  bool AbortOnEscape = false;
  bool Enabled = true;
  bool FlickerFreeWhenDisabled = false;
  TTEPass2OptionsType Pass2Options;
  TTEPassSettingType PassSetting = teOnePass;
  int32_t Milliseconds = 0;  // published by the timed effects
  static const char *Version() { return "vistrola effects 1.0"; }

  std::function<void(TTransitionEffect &sender, bool &abort)> OnAbortQuery;
  std::function<void(TTransitionEffect &)> OnAfterTransition, OnBeforeTransition, OnEndTransition,
      OnStartTransition;
  // After OnEndTransition, while the last frame is still in data's pictures.
  std::function<void(TTransitionEffect &, TTETransitionData &)> OnFinalizeTransition;

  TTEEffectDirection Direction() const { return direction_; }
  // Ignored for a direction outside the accepted set, or above 15.
  void SetDirection(TTEEffectDirection d);
  uint16_t AcceptedDirections() const { return acceptedDirections_; }
  bool Reversed() const { return reversed_; }
  void SetReversed(bool r) { reversed_ = r; }
  int AbortCheckInterval() const { return abortCheckInterval_; }
  void SetAbortCheckInterval(int ms) { abortCheckInterval_ = ms; }

  // The depth and processor the run works with (32-bit by default).
  const DisplayInfo &Display() const { return display_; }
  void SetDisplay(const DisplayInfo &d) { display_ = d; }
  // The clock the frames are paced by and aborts are throttled by; not owned.
  void SetClock(TEClock *clock);
  TEClock *Clock() const { return clock_; }
  // Seeds the generator behind random styles and patterns (seeded from the
  // clock by default).
  void SetRandomSeed(uint32_t seed) { rng_.seed(seed); }

  // Operations an effect class answers.
  virtual TTEEffectDirection OppositeDirection(TTEEffectDirection d) const { return OppositeOf(d); }
  virtual void ExecuteFrames(TTETransitionData &data) = 0;
  virtual PixelFormat WorkPixelFormat() const { return display_.format; }
  virtual std::string Description() const = 0;
  virtual bool AllowsTwoPasses() const { return true; }
  virtual bool NeedsSource() const { return true; }
  virtual bool NeedsWorkBitmap() const { return false; }
  virtual bool WorkBitmapIsSource() const { return false; }

  // Captures the old picture and lays the surface over r (client coordinates
  // of control, clipped to it). False when the effect is inactive, another
  // effect is prepared, or the control is not visible. The control must
  // outlive the preparation.
  bool Prepare(TPictureControl &control, const QRect &r);
  // Plays the effect on the surface to the control's current picture; always
  // ends unprepared. Errors are passed on after clean-up.
  void Execute();
  // Off-screen: plays the effect to newPicture (the render area's size) into
  // frames handed to onFrame (may be empty), on virtual time at fps frames a
  // second (0: one millisecond a frame). background, when given, is a picture
  // of the control's size whose part under the rectangle the frames start on;
  // otherwise they start on what the control showed when prepared. Returns
  // the frame count; the last picture is the Canvas seen by OnFinalizeTransition.
  int ExecuteToBitmaps(const Bitmap &newPicture, const Bitmap *background, FrameCallback onFrame, void *user,
                       double fps);
  void UnPrepare();

  bool Prepared() const { return prepared_; }
  bool Aborted() const { return aborted_; }
  int Passes() const;
  bool EffectiveReversed() const;
  TTEEffectDirection EffectiveDirection() const;
  bool Pass2Running() const { return pass2Running_; }
  bool FirstOfTwoPasses() const { return firstOfTwo_; }

  // The abort check: the throttled form does nothing until the abort
  // stopwatch passes the interval.
  void CheckAbort(bool throttled);

 protected:
  void SetAcceptedDirections(uint16_t set) { acceptedDirections_ = set; }
  void ForceDirection(TTEEffectDirection d) { direction_ = d; }
  std::mt19937 &Random() { return rng_; }
  // Copies the dirty part of the drawing canvas to the surface (on screen)
  // and clears the frame's dirty records.
  void ScreenUpdate(TTETransitionData &data);
  // Hands the drawing canvas to the frame callback, if any.
  void EmitFrame(TTETransitionData &data);
  // The final step of every pass: dst whole onto the canvas and the surface.
  void ShowFinal(TTETransitionData &data, bool toCallback);
  TRenderSurface *Surface() const { return surface_.get(); }
  // The picture the control showed under the rectangle when prepared, in the
  // work format.
  const QImage &Shown() const { return shown_; }

 private:
  bool Active() const;
  void RunPasses(bool realTime, const QImage &newPicture, const QImage &startCanvas, FrameCallback onFrame,
                 void *user, double fps, int *frames);
  void RunOnePass(TTETransitionData &data, QImage &src, QImage &dst, QImage &canvas, bool start, bool end);

  TTEEffectDirection direction_ = tedNone;
  uint16_t acceptedDirections_ = kDirNone;
  bool reversed_ = false;
  int abortCheckInterval_ = 300;
  DisplayInfo display_;
  TEClock *clock_;
  TTEChrono abortWatch_;
  std::mt19937 rng_;

  bool aborted_ = false, prepared_ = false, pass2Running_ = false, firstOfTwo_ = false;
  TPictureControl *control_ = nullptr;
  QRect rect_;
  std::unique_ptr<TRenderSurface> surface_;
  QImage oldPicture_, shown_;
};

// Replaces the old picture with the new one in a single frame.
class TFlickerFreeTransition : public TTransitionEffect {
 public:
  std::string Description() const override { return "Flicker free cut"; }
  void ExecuteFrames(TTETransitionData &data) override;
  bool NeedsSource() const override { return false; }
};

}  // namespace vistrola
