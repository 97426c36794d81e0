/*
 * Copies a slide sound's settings and reads them in show-file order; the start and stop points are
 * read only from 8.0+ files.
 */
#include "show/slide_sound.h"

#include "show/show_stream.h"

namespace vistrola {

// Kind is not copied, so a fore sound stays a fore sound.
void TSlideSound::CopyFrom(const TSlideSound &o) {
  FileName = o.FileName;
  Play_Sound = o.Play_Sound;
  FadeOption = o.FadeOption;
  FadeTime = o.FadeTime;
  Volume = o.Volume;
  Loop = o.Loop;
  StartPoint = o.StartPoint;
  StopPoint = o.StopPoint;
}

void TSlideSound::Read(ShowStream &in, const ShowReadContext &ctx) {
  in.Read(Play_Sound);
  std::string name = in.ReadTaggedString();
  // A stored folder without a file names no sound.
  if (NamePart(name).empty()) name.clear();
  FileName = ctx.Rebased(std::move(name));
  in.Read(FadeOption);
  in.Read(FadeTime);
  in.Read(Volume);
  in.Read(Loop);
  if (ctx.Has(kFeature80)) {
    // Older files leave both points at their current values.
    in.Read(StartPoint);
    in.Read(StopPoint);
  }
}

}  // namespace vistrola
