#include "show/style_sheet.h"

#include "show/show_format.h"
#include "show/show_stream.h"

namespace vistrola {

namespace {
TSlideCaption ShowCaption(int screenWidth) {
  TSlideCaption c(screenWidth);
  c.HorzPlacement = 1;
  c.VertPlacement = 2;
  c.SingleLine = 1;
  return c;
}

// Older files numbered the duration kinds differently.
uint8_t MapOldDuration(uint8_t d) {
  switch (d) {
    case 1: return sdForeSoundEnded;
    case 2:
    case 3:
    case 4: return sdTimeElapsed;
    default: return d;
  }
}
}  // namespace

TStyleSheet::TStyleSheet(int screenWidth)
    : DefaultCaption(screenWidth),
      ShowCaption1(ShowCaption(screenWidth)),
      ShowCaption2(ShowCaption(screenWidth)),
      ShowCaption3(ShowCaption(screenWidth)) {}

void TStyleSheet::Read(ShowStream &in, const ShowReadContext &ctx) {
  // Some writers stored only the colour here; a record whose texture does not
  // parse is taken as that short form.
  size_t mark = in.position();
  try {
    Background.Read(in, ctx);
  } catch (const ShowReadError &) {
    in.Seek(mark);
    Background.ResetToDefaults();
    in.Read(Background.Color);
  }
  Transition.LoadFromStream(in, ctx.features);
  DefaultCaption.Read(in, ctx, nullptr);
  in.Read(DefaultDuration);
  if (!ctx.Has(kFeature70)) DefaultDuration = MapOldDuration(DefaultDuration);
  in.Read(DefaultAdditionalTime);
  if (ctx.Has(kFeature70)) {
    ShowCaption1.Read(in, ctx, nullptr);
    ShowCaption2.Read(in, ctx, nullptr);
    ShowCaption3.Read(in, ctx, nullptr);
    if (!in.AtEnd()) {
      uint8_t n = 0;
      in.Read(n);
      // A list cut off by the end of the file keeps the numbers that are there.
      RandomTransitions.assign(n, 0);
      RandomTransitions.resize(in.ReadSome(RandomTransitions.data(), n));
    }
  }
  if (ctx.Has(kFeature83)) {
    in.Read(DefaultBorderWidth);
    in.Read(DefaultBorderColor);
  }
}

}  // namespace vistrola
