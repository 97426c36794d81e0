/*
 * Builds, once, a table of every effect class with a factory and integer option accessors, and
 * runs effects off screen through it. Each option pairs a name and default with a getter and
 * setter that take the base effect and cast it to the concrete class, so generic code reads and
 * writes options as plain integers. Lookups search the table by exact class name or by lower-cased
 * short name. RenderOffscreen prepares an effect on an off-screen control, temporarily chains its
 * finalize handler to capture the last canvas, then restores the handler.
 */
#include "transitions/effect_catalogue.h"

#include <cctype>
#include <cmath>

#include "transitions/blend_effect.h"
#include "transitions/fuse_effect.h"
#include "transitions/masked_effects.h"
#include "transitions/moving_effects.h"
#include "transitions/pan_effect.h"
#include "transitions/zoom_effect.h"

namespace vistrola {

namespace {
// Both accessors cast with dynamic_cast to a reference, so using an option on an effect of another
// class throws std::bad_cast instead of touching the wrong object.
template <typename T, typename Get, typename Set>
TEOptionInfo Opt(const char *name, int def, Get get, Set set) {
  return {name, def, [get](TTransitionEffect &e) { return int(get(dynamic_cast<T &>(e))); },
          [set](TTransitionEffect &e, int v) { set(dynamic_cast<T &>(e), v); }};
}

// The setter converts the integer to the field's own type through decltype, so enum and int fields
// share the macro.
#define FIELD(T, NAME, DEF) \
  Opt<T>(#NAME, DEF, [](T &e) { return e.NAME; }, [](T &e, int v) { e.NAME = decltype(e.NAME)(v); })
// Any nonzero integer sets the field to true; the getter always yields 0 or 1.
#define BOOLFIELD(T, NAME, DEF) \
  Opt<T>(#NAME, DEF, [](T &e) { return e.NAME ? 1 : 0; }, [](T &e, int v) { e.NAME = v != 0; })

TEOptionInfo Milliseconds() { return FIELD(TTransitionEffect, Milliseconds, 0); }
TEOptionInfo Reversed() {
  // Goes through SetReversed and Reversed rather than a field, since the reversed flag is private
  // to the base class.
  return Opt<TTransitionEffect>("Reversed", 0, [](TTransitionEffect &e) { return e.Reversed(); },
                                [](TTransitionEffect &e, int v) { e.SetReversed(v != 0); });
}
TEOptionInfo Direction(int def) {
  // The setter goes through SetDirection, which ignores directions outside the effect's accepted
  // set, so setting an unaccepted number leaves the direction as it was.
  return Opt<TTransitionEffect>("Direction", def, [](TTransitionEffect &e) { return e.Direction(); },
                                [](TTransitionEffect &e, int v) { e.SetDirection(TTEEffectDirection(v)); });
}
template <typename T>
std::vector<TEOptionInfo> MaskOptions(bool smoothing) {
  // The options shared by the masked effects: timing, reversal, Style and SubStyle (both
  // defaulting to 1), plus SmoothingLevel only when asked for.
  std::vector<TEOptionInfo> o{Milliseconds(), Reversed(),
                              Opt<T>("Style", 1, [](T &e) { return e.Style(); }, [](T &e, int v) { e.SetStyle(v); }),
                              Opt<T>("SubStyle", 1, [](T &e) { return e.SubStyle(); },
                                     [](T &e, int v) { e.SetSubStyle(v); })};
  if (smoothing) o.push_back(FIELD(T, SmoothingLevel, 0));
  return o;
}

template <typename T>
std::unique_ptr<TTransitionEffect> Make(const Bitmap *) {
  // The incoming picture is ignored; only the pan, zoom and bitmap-mask entries use it.
  return std::make_unique<T>();
}

// A grey diamond: the centre changes first, the corners last.
QImage DiamondMask(QSize size) {
  // An empty size falls back to 64 x 64.
  QImage m(size.isEmpty() ? QSize(64, 64) : size, QImage::Format_Grayscale8);
  const double cx = (m.width() - 1) / 2.0, cy = (m.height() - 1) / 2.0;
  for (int y = 0; y < m.height(); ++y)
    for (int x = 0; x < m.width(); ++x) {
      // Normalised Manhattan distance from the centre: 0 at the centre, 2 at the corners. For 64 x
      // 64, cx = 31.5: corner (0, 0) gives 1 + 1 = 2, stored as 255; pixel (31, 31) gives about
      // 0.032, stored as 4. max(1.0, ...) keeps one- and two-pixel sides from dividing by zero or
      // by a half.
      double d = std::abs(x - cx) / std::max(1.0, cx) + std::abs(y - cy) / std::max(1.0, cy);
      m.scanLine(y)[x] = uint8_t(std::min(255.0, d * 127.5));
    }
  return m;
}

// The last member of each entry is the style count, 0 for classes without styles; lookups return
// the first matching entry in this order.
std::vector<TEClassInfo> BuildCatalogue() {
  std::vector<TEClassInfo> c;
  c.push_back({"TFlickerFreeTransition", Make<TFlickerFreeTransition>, {}, 0});
  c.push_back({"TBlendTransition", Make<TBlendTransition>, {Milliseconds()}, 0});
  {
    auto o = MaskOptions<TBlockTransition>(false);
    o.push_back(FIELD(TBlockTransition, BlockHeight, 50));
    o.push_back(FIELD(TBlockTransition, BlockWidth, 50));
    o.push_back(FIELD(TBlockTransition, Cols, 0));
    o.push_back(FIELD(TBlockTransition, Rows, 0));
    o.push_back(BOOLFIELD(TBlockTransition, Dual, 0));
    o.push_back(BOOLFIELD(TBlockTransition, Puzzle, 0));
    c.push_back({"TBlockTransition", Make<TBlockTransition>, o, 4});
  }
  c.push_back({"TCircleTransition", Make<TCircleTransition>, MaskOptions<TCircleTransition>(true), 3});
  c.push_back({"TDiagonalTransition", Make<TDiagonalTransition>, MaskOptions<TDiagonalTransition>(true), 2});
  c.push_back({"TRadialTransition", Make<TRadialTransition>, MaskOptions<TRadialTransition>(true), 7});
  c.push_back({"TInterlacedTransition", Make<TInterlacedTransition>, MaskOptions<TInterlacedTransition>(true), 2});
  c.push_back({"TWaterfallTransition", Make<TWaterfallTransition>, {Milliseconds(), Direction(tedDown), Reversed()}, 0});
  c.push_back({"TDripTransition", Make<TDripTransition>, {Milliseconds(), Direction(tedLeft), Reversed()}, 0});
  c.push_back({"TFuseTransition",
               Make<TFuseTransition>,
               {Milliseconds(), Reversed(),
                Opt<TFuseTransition>("Style", 1, [](TFuseTransition &e) { return e.Style(); },
                                     [](TFuseTransition &e, int v) { e.SetStyle(v); })},
               13});
  c.push_back({"TPushTransition", Make<TPushTransition>, {Milliseconds(), Direction(tedDown), Reversed()}, 0});
  c.push_back({"TSlideTransition",
               Make<TSlideTransition>,
               {Milliseconds(), Direction(tedDown), BOOLFIELD(TSlideTransition, ElasticDst, 0),
                BOOLFIELD(TSlideTransition, ElasticSrc, 0), Reversed(), BOOLFIELD(TSlideTransition, SlideOut, 0)},
               0});
  c.push_back({"TWipeTransition",
               Make<TWipeTransition>,
               {Milliseconds(), FIELD(TWipeTransition, BandWidth, 50), Direction(tedRight), Reversed()},
               0});
  c.push_back({"TRollTransition",
               Make<TRollTransition>,
               {Milliseconds(), Direction(tedDown), FIELD(TRollTransition, Size, 60), Reversed(),
                BOOLFIELD(TRollTransition, Unroll, 1), BOOLFIELD(TRollTransition, Use3D, 1)},
               0});
  c.push_back({"TPanTransition",
               [](const Bitmap *in) { return std::unique_ptr<TTransitionEffect>(new TPanTransition(in)); },
               {Milliseconds(), Direction(tedLeft), Reversed(), FIELD(TPanTransition, Style, 0)},
               2});
  c.push_back({"TFloatTransition",
               Make<TFloatTransition>,
               {Milliseconds(), Direction(tedLeft), FIELD(TFloatTransition, Style, 0)},
               2});
  c.push_back({"TZoomTransition",
               [](const Bitmap *in) {
                 auto z = std::make_unique<TZoomTransition>();
                 z->SetZoomPicture(in);
                 if (in) {
                   // For a 400 x 300 picture: w = 100, the next two arguments are (400 - 100) / 2
                   // = 150 and (300 - 75) / 2 = 112. Without a picture none of this is set.
                   const int w = std::max(1, in->width() / 4);
                   z->SetZoomSource(w, (in->width() - w) / 2, (in->height() - in->height() / 4) / 2);
                   z->SetZoomRect(0, 0, in->width(), in->height());
                 }
                 return std::unique_ptr<TTransitionEffect>(std::move(z));
               },
               {Milliseconds()},
               0});
  c.push_back({"TBmpMaskTransition",
               [](const Bitmap *in) {
                 auto m = std::make_unique<TBmpMaskTransition>();
                 // With no incoming picture the mask has the 64 x 64 fallback size.
                 m->SetMask(DiamondMask(in ? in->size() : QSize()));
                 return std::unique_ptr<TTransitionEffect>(std::move(m));
               },
               {Milliseconds(), Reversed(), FIELD(TBmpMaskTransition, SmoothingLevel, 0)},
               0});
  return c;
}
}  // namespace

// Linear search with a case-sensitive name match; null when no option has that name.
const TEOptionInfo *TEClassInfo::Option(const std::string &n) const {
  for (const TEOptionInfo &o : options)
    if (o.name == n) return &o;
  return nullptr;
}

const std::vector<TEClassInfo> &EffectCatalogue() {
  // A function-local static: the table is built on the first call and shared afterwards.
  static const std::vector<TEClassInfo> catalogue = BuildCatalogue();
  return catalogue;
}

std::string EffectShortName(const std::string &className) {
  std::string s = className;
  // The size check leaves at least one character between the T and the Transition; "TTransition"
  // itself is only lower-cased. "TBlendTransition" (16 characters) becomes substr(1, 5) = "Blend",
  // then "blend". Other names are lower-cased as they are.
  if (s.size() > 11 && s.front() == 'T' && s.ends_with("Transition")) s = s.substr(1, s.size() - 11);
  for (char &ch : s) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  return s;
}

const TEClassInfo *FindEffectClass(const std::string &name) {
  std::string lower = name;
  for (char &ch : lower) ch = char(std::tolower(static_cast<unsigned char>(ch)));
  for (const TEClassInfo &c : EffectCatalogue())
    if (c.name == name || EffectShortName(c.name) == lower) return &c;
  return nullptr;
}

int RenderOffscreen(TTransitionEffect &effect, const Bitmap &from, const Bitmap &to, double fps,
                    const FrameCallback &onFrame, Bitmap *last) {
  TOffscreenPictureControl control(from);
  // A refused preparation returns 0 frames and leaves *last untouched.
  if (!effect.Prepare(control, control.ClientRect())) return 0;
  auto savedFinal = effect.OnFinalizeTransition;
  // Captures by reference; the handler runs inside ExecuteToBitmaps, while last and savedFinal are
  // still alive. It copies the canvas before passing it on to any handler that was already set.
  effect.OnFinalizeTransition = [&](TTransitionEffect &e, TTETransitionData &d) {
    if (last) *last = ToBitmap32(d.Canvas->copy());
    if (savedFinal) savedFinal(e, d);
  };
  // Declared after the wrapper is installed, so the destructor puts the caller's handler back even
  // when ExecuteToBitmaps throws.
  struct Restore {
    TTransitionEffect &e;
    std::function<void(TTransitionEffect &, TTETransitionData &)> f;
    ~Restore() { e.OnFinalizeTransition = std::move(f); }
  } restore{effect, savedFinal};
  const int frames = effect.ExecuteToBitmaps(to, nullptr, onFrame, nullptr, fps);
  // An abort at the start of a pass draws nothing; the run still ends on the
  // new picture.
  if (last && effect.Aborted()) *last = ToBitmap32(ToPixelFormat(to, effect.WorkPixelFormat()));
  return frames;
}

}  // namespace vistrola
