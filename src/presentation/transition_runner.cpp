/*
 * Runs a slide transition on a picture control. RunSlideTransition fits the prepared slide's
 * composed picture to the control and fills in a TransitionTarget. RunTransition then resolves a
 * random row, builds and configures the effect, and writes the incoming picture into the control's
 * canvas. It runs the effect either on screen or into off-screen frames. Exceptions from building,
 * preparing, executing or unpreparing the effect are caught, so the canvas still ends up holding
 * the new picture and the control is invalidated.
 */
#include "presentation/transition_runner.h"

#include <QPainter>
#include <algorithm>

#include "presentation/slide_stage.h"
#include "show/slide.h"
#include "show/transition_table.h"

namespace vistrola {

namespace {
// Function-local static: seeded once on first use and shared by every run that passes no generator
// of its own.
std::mt19937 &ProcessRandom() {
  static std::mt19937 rng{std::random_device{}()};
  return rng;
}

// The range check comes first, so the table is never indexed with a row outside it; such rows, and
// rows whose options carry kOptNeverRandom, are never picked at random.
bool NeverRandom(uint8_t row) {
  return row >= kTransitionCount || (TransitionTable[row].OptionMask & kOptNeverRandom);
}
}  // namespace

int RunSlideTransition(const PreparedSlide &prepared, const TTransition &descriptor, TPictureControl &control,
                       Bitmap &canvas, const std::vector<uint8_t> &randomList, RunTransitionOptions options) {
  // The control's client size decides whether the composed picture must be rescaled.
  const QSize size = control.ClientRect().size();
  Bitmap picture;
  // A pan travels across the whole (wider) picture; the others show it at the
  // control's size. QImage shares the pixels; nothing is copied here.
  if (descriptor.TransitionType() == TTransitionType::ttPan || prepared.canvas.size() == size)
    picture = prepared.canvas;
  else
    picture = prepared.canvas.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  // The region and zoom pointers refer into prepared, so prepared must stay alive for the whole
  // RunTransition call.
  TransitionTarget target = TargetOf(*prepared.slide);
  target.region = &prepared.region;
  target.zoom = prepared.hasZoom ? &prepared.zoom : nullptr;
  // The caller's list overrides whatever list options carried.
  options.randomList = randomList;
  return RunTransition(descriptor, picture, control, canvas, target, options);
}

TransitionTarget TargetOf(const TSlide &slide) {
  TransitionTarget t;
  t.hasPredecessor = slide.Predecessor() != nullptr;
  // A zero Right marks an unset zoom area; zoomArea then stays empty and the whole control is the
  // target.
  if (slide.ZoomArea.Right != 0) t.zoomArea = slide.ZoomArea.ToQRect();
  return t;
}

bool RandomListUsable(const std::vector<uint8_t> &list) {
  // An empty list gives false, as does a list made only of never-random rows; RunTransition checks
  // this so its pick loop always has a row it can stop on.
  return std::any_of(list.begin(), list.end(), [](uint8_t row) { return !NeverRandom(row); });
}

int RunTransition(const TTransition &descriptor, const Bitmap &picture, TPictureControl &control, Bitmap &canvas,
                  const TransitionTarget &slide, const RunTransitionOptions &options) {
  // Type checks use the descriptor's own type: a random descriptor counts as a
  // blend whatever row is picked.
  const TTransitionType type = descriptor.TransitionType();
  // Without a predecessor a zoom is skipped entirely: nothing is drawn, the canvas keeps the
  // outgoing picture and 0 is returned.
  if (type == TTransitionType::ttZoom && !slide.hasPredecessor) return 0;

  // Work on a copy so the size floors and the chosen random row never change the caller's
  // descriptor; e.g. a BlockWidth of 0 runs as 8.
  TTransition copy = descriptor;
  copy.BlockHeight = std::max<uint16_t>(copy.BlockHeight, 8);
  copy.BlockWidth = std::max<uint16_t>(copy.BlockWidth, 8);
  copy.BandWidth = std::max<int32_t>(copy.BandWidth, 8);
  if (copy.TransitionNumber == kRandomTransition) {
    if (RandomListUsable(options.randomList)) {
      std::mt19937 &rng = options.random ? *options.random : ProcessRandom();
      // Positions are picked uniformly, so a row listed twice is twice as likely; never-random
      // rows are redrawn.
      std::uniform_int_distribution<size_t> pick(0, options.randomList.size() - 1);
      do {
        copy.TransitionNumber = options.randomList[pick(rng)];
      } while (NeverRandom(copy.TransitionNumber));
    } else {
      // Nothing to pick from: the new picture simply replaces the old one.
      copy.TransitionNumber = DefaultTransitionNumber();
    }
  }

  const QRect client = control.ClientRect();
  QRect target = client;
  std::unique_ptr<TTransitionEffect> effect;
  try {
    // A factory that throws leaves effect null; the incoming picture is then drawn below without
    // any animation.
    effect = CreateEffect(copy, EffectInputs{&picture, slide.region, slide.zoom});
  } catch (const std::exception &) {
    effect.reset();
  }
  if (effect) {
    if (options.abortQuery) effect->OnAbortQuery = options.abortQuery;
    if (options.abortCheckInterval > 0) effect->SetAbortCheckInterval(options.abortCheckInterval);
    if (options.clock) effect->SetClock(options.clock);
    effect->SetDisplay(options.display);
    // Effects that cannot run two passes, and every flicker-free effect, are forced to a single
    // pass.
    if (!effect->AllowsTwoPasses() || dynamic_cast<TFlickerFreeTransition *>(effect.get()))
      effect->PassSetting = teOnePass;
    // A zoom area narrows the target rectangle unless IsFloatEffect holds for the effect.
    if (slide.zoomArea && !IsFloatEffect(*effect)) target = *slide.zoomArea;
    if (options.onEffect) options.onEffect(*effect);
  }

  bool prepared = false;
  if (effect) {
    try {
      if (type == TTransitionType::ttPan) {
        // A pan gets the target as its view rectangle but is prepared over the whole client area.
        SetPanViewRect(*effect, target);
        prepared = effect->Prepare(control, client);
      } else {
        prepared = effect->Prepare(control, target);
      }
    } catch (const std::exception &) {
      prepared = false;
    }
  }

  // The part of the incoming picture that lands in the target rectangle.
  QRect source = target;
  // The source window for a pan: up shifts it down by the height surplus, right and down keep the
  // top-left corner, and any other direction shifts it right by the width surplus; e.g. a
  // 3000-wide picture on a 1000-wide control copies from column 2000.
  if (type == TTransitionType::ttPan) {
    switch (copy.Direction) {
      case tedRight:
      case tedDown:
        break;
      case tedUp:
        source.translate(0, picture.height() - client.height());
        break;
      default:
        source.translate(picture.width() - client.width(), 0);
        break;
    }
  }

  int frames = 0;
  Bitmap lastFrame;
  try {
    {
      QPainter p(&canvas);
      // Source mode replaces the canvas pixels, alpha included, instead of blending; this write
      // happens after Prepare and is what stays on screen if the effect is missing or fails.
      p.setCompositionMode(QPainter::CompositionMode_Source);
      p.drawImage(target.topLeft(), picture, source);
    }
    if (effect && prepared) {
      // Keeps the final frame as drawn; it is used only after an on-screen zoom, once the effect
      // is gone.
      effect->OnFinalizeTransition = [&lastFrame, &canvas](TTransitionEffect &, TTETransitionData &data) {
        // The last frame, as drawn, is what stays on screen after a zoom.
        const QImage &last = data.DrawCanvas();
        lastFrame = canvas;  // shared; detaches only here, where the copy-back writes
        QPainter p(&lastFrame);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, last.convertToFormat(kBitmapFormat), 0, 0, data.Width, data.Height);
      };
      if (options.offscreen) {
        // Off-screen, the effect starts from a copy of the area it covers (the client for a pan,
        // the target otherwise) and reports its frame count; on screen frames stays 0.
        Bitmap incoming = canvas.copy(type == TTransitionType::ttPan ? client : target);
        frames = effect->ExecuteToBitmaps(incoming, nullptr, options.offscreen->onFrame,
                                          options.offscreen->user, options.offscreen->fps);
      } else {
        effect->Execute();
      }
    }
  } catch (const std::exception &) {
    // A failed transition never stops the show: the control shows the new picture.
  }
  if (effect) {
    try {
      // UnPrepare runs even after a failed Execute; its own exception is ignored.
      effect->UnPrepare();
    } catch (const std::exception &) {
    }
    effect.reset();
  }
  control.Invalidate(client);
  // After an on-screen zoom the last drawn frame replaces the plain incoming picture, and a second
  // Invalidate repaints it.
  if (type == TTransitionType::ttZoom && !options.offscreen && !lastFrame.isNull()) {
    QPainter p(&canvas);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(0, 0, lastFrame);
    control.Invalidate(client);
  }
  return frames;
}

}  // namespace vistrola
