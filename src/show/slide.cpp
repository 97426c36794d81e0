/*
 * Builds and copies slides: reading each one from a show record, either the tagged current layout
 * whose optional fields depend on the version's feature bits, or the older fixed-size block that
 * is translated into current fields. CopyFrom copies slides, and ApplyStyleSheet builds on it to
 * make display copies that keep a link to the stored slide, so Predecessor still finds the stored
 * slide's neighbour. Clipboard slides carry their own thumbnail bitmap, which is added to the
 * target show's thumbnail list when pasted. Thumbnails read from a record are kept only as an
 * offset and length into the show data.
 */
#include "show/slide.h"

#include <algorithm>
#include <cstring>

#include "show/show_stream.h"
#include "show/slide_show.h"

namespace vistrola {

// Without a show, the width comes from a default-constructed ScreenInfo.
TSlide::TSlide(TSlideShow *show) : TSlide(show, show ? show->Screen().width : ScreenInfo().width) {}

TSlide::TSlide(TSlideShow *show, int screenWidth) : Show(show), screenWidth_(screenWidth) {
  // Additional_Time starts no shorter than the transition; a later Read or CopyFrom overwrites
  // both without this check.
  Additional_Time = std::max(Additional_Time, Transition.Milliseconds);
}

bool TSlide::Displayable() const {
  // Every non-spacer is displayable; a spacer only when its transition is a zoom.
  return !(Spacer && Transition.TransitionType() != TTransitionType::ttZoom);
}

TSlide *TSlide::Predecessor() const {
  if (!Show) return nullptr;
  // A copy made with keepSource is looked up through the stored slide it came from; an index of 0
  // or below gives no predecessor.
  const TSlide *key = SourceSlide ? SourceSlide : this;
  int i = Show->IndexOfSlide(key);
  return i <= 0 ? nullptr : Show->SlideAt(i - 1);
}

void TSlide::CopyFrom(const TSlide &src, bool withThumbnail, bool keepSource, bool appearanceOnly) {
  // Cleared even for appearanceOnly, so such a copy ends with no captions.
  Captions.clear();
  if (!appearanceOnly) {
    FileName = src.FileName;
    PictureHeight = src.PictureHeight;
    PictureWidth = src.PictureWidth;
    PictureTop = src.PictureTop;
    PictureLeft = src.PictureLeft;
    Center = src.Center;
    Overlay = src.Overlay;
    Spacer = src.Spacer;
    BorderWidth = src.BorderWidth;
    BorderColor = src.BorderColor;
    for (const TSlideCaption &c : src.Captions) {
      // Each caption is built through NewCaption for this slide and then takes the source
      // caption's values.
      TSlideCaption copy = NewCaption();
      copy.CopyFrom(c);
      Captions.push_back(std::move(copy));
    }
    ForeSound.CopyFrom(src.ForeSound);
    BackSound.CopyFrom(src.BackSound);
    Schedule.CopyFrom(src.Schedule);
    CropRect = src.CropRect;
    ZoomRect = src.ZoomRect;
    ZoomToPicture = src.ZoomToPicture;
    Rotation = src.Rotation;
  }
  Background.CopyFrom(src.Background);
  Transition = src.Transition;
  Duration = src.Duration;
  Additional_Time = src.Additional_Time;
  Style_Sheet_Options = src.Style_Sheet_Options;
  ZoomTarget = src.ZoomTarget;
  ZoomPoint = src.ZoomPoint;
  Number = src.Number;
  // The index survives only when withThumbnail is set and this slide is not a clipboard slide.
  ThumbnailIndex = -1;
  const auto *clipSource = dynamic_cast<const TClipBoardSlide *>(&src);
  // A clipboard source leaves this slide's own Show in place.
  if (!clipSource) Show = src.Show;
  if (withThumbnail && !dynamic_cast<TClipBoardSlide *>(this)) {
    ThumbnailIndex = src.ThumbnailIndex;
    // The clipboard's bitmap is added to this show's list and the slide takes the new index;
    // without a show it keeps the index copied from the clipboard slide.
    if (clipSource && src.ThumbnailIndex >= 0 && Show)
      ThumbnailIndex = int16_t(Show->AddThumbnail(clipSource->Thumbnail));
  }
  // Follows at most one level, so a copy of a copy still points at the stored slide.
  SourceSlide = keepSource ? (src.SourceSlide ? src.SourceSlide : const_cast<TSlide *>(&src)) : nullptr;
}

void TSlide::ApplyStyleSheet(const TSlide &src, const TStyleSheet &sheet, bool withThumbnail) {
  // keepSource is true, so the result is a display copy linked to src.
  CopyFrom(src, withThumbnail, true, false);
  // A spacer never takes the sheet's transition. The stored slide is left as
  // it is; only this copy's choice changes.
  uint8_t options = src.Style_Sheet_Options;
  if (Spacer) options &= uint8_t(~ssTransition);
  if (options & ssTransition) Transition = sheet.Transition;
  if (options & ssBackground) Background.CopyFrom(sheet.Background);
  if (options & ssDuration) {
    Duration = sheet.DefaultDuration;
    Additional_Time = sheet.DefaultAdditionalTime;
  }
  // Captions are paired by index; after the full copy above, both lists have the same length.
  for (size_t i = 0; i < Captions.size() && i < src.Captions.size(); ++i)
    Captions[i].ApplyStyle(src.Captions[i], sheet);
  if (options & ssImageBorder) {
    BorderWidth = sheet.DefaultBorderWidth;
    BorderColor = sheet.DefaultBorderColor;
  }
}

void TSlide::GetThumbnail(Bitmap &bitmap) const {
  if (!Show || !Show->Thumbnails || ThumbnailIndex < 0) return;
  Bitmap img = Show->Thumbnails->Image(ThumbnailIndex);
  // Any early return leaves bitmap unchanged; a thumbnail of another size is stretched to a
  // square, ignoring its aspect ratio.
  int side = Show->ThumbnailSize;
  if (img.isNull() || side <= 0) return;
  bitmap = img.size() == QSize(side, side)
               ? img
               : img.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

void TClipBoardSlide::Assign(const TSlide &source) {
  // No source link and no thumbnail index; Thumbnail stays null if the source yields none.
  CopyFrom(source, false, false, false);
  Thumbnail = Bitmap();
  source.GetThumbnail(Thumbnail);
}

void TClipBoardSlide::GetThumbnail(Bitmap &bitmap) const {
  if (Thumbnail.isNull()) return;
  // Without a show, the stored width is used as the side of the square.
  int side = Show ? Show->ThumbnailSize : Thumbnail.width();
  if (side <= 0) return;
  bitmap = Thumbnail.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}

namespace {
// Older versions numbered the duration kinds differently; two of them also
// described a fade of the slide's sound.
void MapOldDuration(TSlide &s) {
  // Other values are kept. Codes 3 and 4 become a timed slide whose sound fades down to 0 or up to
  // 255 over Additional_Time.
  switch (s.Duration) {
    case 1: s.Duration = sdForeSoundEnded; break;
    case 2: s.Duration = sdTimeElapsed; break;
    case 3:
      s.Duration = sdTimeElapsed;
      s.ForeSound.FadeOption = foFadeDown;
      s.ForeSound.Volume = 0;
      s.ForeSound.FadeTime = s.Additional_Time;
      break;
    case 4:
      s.Duration = sdTimeElapsed;
      s.ForeSound.FadeOption = foFadeUp;
      s.ForeSound.Volume = 255;
      s.ForeSound.FadeTime = s.Additional_Time;
      break;
    default: break;
  }
}

// Old sound fields: a folder and a name stored apart. A folder without a name
// names no sound.
std::string OldSoundFileName(const std::string &folder, const std::string &name) {
  std::string n = TrimBlanks(name);
  if (n.empty()) return std::string();
  return TrimBlanks(folder) + n;
}

// Only the offset and length into the show data are kept; Take throws a stream read error if the
// length runs past the end, and a length of zero or below leaves t as it was.
void ReadStoredThumbnail(ShowStream &in, TSlide::StoredThumbnail &t, bool centred) {
  int32_t len = 0;
  in.Read(len);
  if (len <= 0) return;
  size_t at = in.position();
  in.Take(size_t(len));
  t = {at, size_t(len), centred};
}
}  // namespace

// Fields come strictly in file order; each feature test marks fields that only some versions
// store.
void TSlide::Read(ShowStream &in, const ShowReadContext &ctx) {
  Background.Read(in, ctx);
  in.Read(Center);
  Transition.LoadFromStream(in, ctx.features);
  in.Read(Duration);
  in.Read(Additional_Time);
  // Folder and name straight from the record into the one string.
  const std::string_view path = in.ReadTaggedStringView();
  const std::string_view name = in.ReadTaggedStringView();
  FileName.reserve(path.size() + name.size());
  FileName.assign(path).append(name);
  if (ctx.Has(kFeature82)) {
    // From 8.2 the geometry is 32-bit; the 16-bit fields get truncating casts of it.
    in.Read(PictureHeight32);
    in.Read(PictureWidth32);
    in.Read(PictureTop32);
    in.Read(PictureLeft32);
    PictureHeight = int16_t(PictureHeight32);
    PictureWidth = int16_t(PictureWidth32);
    PictureTop = int16_t(PictureTop32);
    PictureLeft = int16_t(PictureLeft32);
  } else {
    in.Read(PictureHeight);
    in.Read(PictureWidth);
    in.Read(PictureTop);
    in.Read(PictureLeft);
    PictureHeight32 = PictureHeight;
    PictureWidth32 = PictureWidth;
    PictureTop32 = PictureTop;
    PictureLeft32 = PictureLeft;
  }
  // From 8.0 a caption count comes first; older records hold exactly one caption with a visible
  // byte before it.
  uint8_t count = 1, visible = 1;
  if (ctx.Has(kFeature80))
    in.Read(count);
  else
    in.Read(visible);
  Captions.reserve(count);
  for (int i = 0; i < count; ++i) {
    // Each caption is built with the screen width and reads its own record with this slide as
    // owner.
    Captions.emplace_back(screenWidth_);
    Captions.back().Read(in, ctx, this);
  }
  if (!ctx.Has(kFeature80)) {
    // front() exists because count stays 1 here; an old caption with no text is dropped.
    if (Captions.front().JoinedText().empty())
      Captions.clear();
    else
      Captions.front().Visible = visible;
  }
  if (ctx.Has(kFeature70)) {
    ForeSound.Read(in, ctx);
    BackSound.Read(in, ctx);
    Schedule.Read(in);
  } else {
    in.Read(ForeSound.Play_Sound);
    std::string folder = in.ReadTaggedString();
    std::string soundName = in.ReadTaggedString();
    in.Read(ForeSound.Loop);
    // A packaged show takes the sound from its own folder, ignoring the stored one.
    if (ctx.packaged) folder = ctx.showFolder;
    ForeSound.FileName = OldSoundFileName(folder, soundName);
  }
  in.Read(Animate);
  // Older records have one extra byte here, skipped unread.
  if (!ctx.Has(kFeature70)) in.Skip(1);
  in.Read(Overlay);
  in.Read(Rotation);
  in.Read(Style_Sheet_Options);
  // An old caption takes the slide's style-sheet options as its own.
  if (!ctx.Has(kFeature80) && !Captions.empty()) Captions.front().CaptionOptions = Style_Sheet_Options;
  ReadStoredThumbnail(in, storedThumbnail, false);
  if (ctx.Has(kFeature80)) {
    in.Read(CropRect);
    in.Read(ZoomRect);
    in.Read(ZoomToPicture);
    in.Read(Spacer);
  }
  if (ctx.Has(kFeature82)) {
    in.Read(BorderWidth);
    in.Read(BorderColor);
  }
  if (ctx.Has(kFeature84)) {
    in.Read(ZoomTarget32);
    ZoomTarget = int16_t(ZoomTarget32);
    in.Read(ZoomPoint);
  }
  // Runs last because the mapping reads Additional_Time and overwrites ForeSound fields read
  // above.
  if (!ctx.Has(kFeature70)) MapOldDuration(*this);
}

namespace {
// Size of one old fixed slide block, read before any trailing items.
constexpr size_t kOldBlockSize = 1116;

struct OldTransition {
  TTransitionType kind;
  int style, subStyle;
};

// Old transition codes as catalogue entries, with the options they implied.
void TranslateOldTransition(uint8_t code, uint16_t blockSize, TTransition &t) {
  using enum TTransitionType;
  // Unknown codes keep style -1 and so get the random transition.
  OldTransition row{ttBlend, -1, -1};
  switch (code) {
    case 0: row = {ttFlickerFree, 0, 0}; break;
    case 1: case 6: row = {ttWipe, 0, 0}; t.Direction = tedRight; break;
    case 2: case 5: row = {ttWipe, 0, 0}; t.Direction = tedLeft; break;
    case 3: case 7: row = {ttWipe, 0, 0}; t.Direction = tedDown; break;
    case 4: case 8: row = {ttWipe, 0, 0}; t.Direction = tedUp; break;
    case 9: case 11: case 13: case 16: case 28: case 30: case 40: row = {ttFuse, 2, 0}; break;
    case 10: case 12: case 14: case 15: case 27: case 29: case 41: row = {ttFuse, 5, 0}; break;
    case 17: row = {ttFuse, 6, 0}; break;
    case 18: row = {ttDiagonal, 1, 1}; break;
    case 19: row = {ttDiagonal, 1, 3}; break;
    case 20: row = {ttDiagonal, 1, 4}; break;
    case 21: row = {ttDiagonal, 1, 2}; break;
    // Codes 22 to 25 give sub-styles 1 to 4.
    case 22: case 23: case 24: case 25: row = {ttDiagonal, 2, code - 21}; break;
    case 26: case 39: row = {ttCircle, 1, 2}; break;
    case 31: row = {ttRadial, 3, 1}; break;
    case 32: case 33: row = {ttBlock, 4, 0}; break;
    case 34:
      row = {ttBlock, 1, 0};
      t.BlockHeight = blockSize;
      t.BlockWidth = 1200;
      break;
    case 35: row = {ttBlend, 0, 0}; break;
    case 36:
      row = {ttBlock, 0, 0};
      t.BlockHeight = blockSize;
      t.BlockWidth = blockSize;
      break;
    case 37: row = {ttDrip, 0, 0}; t.Direction = tedDown; break;
    case 38: row = {ttFuse, 1, 0}; break;
    default: break;
  }
  // A combination missing from the catalogue also falls back to random.
  int n = row.style < 0 ? -1 : FindTransitionRow(row.kind, row.style, row.subStyle);
  t.TransitionNumber = n < 0 ? kRandomTransition : uint8_t(n);
}

template <typename T>
T BlockField(const uint8_t *block, size_t offset) {
  T v;
  std::memcpy(&v, block + offset, sizeof(T));
  return v;
}

// Length byte and characters, never reaching past maxChars.
std::string BlockString(const uint8_t *block, size_t offset, size_t maxChars) {
  // Clamping to maxChars keeps the copy inside its field whatever the length byte says.
  size_t len = std::min<size_t>(block[offset], maxChars);
  return std::string(reinterpret_cast<const char *>(block + offset + 1), len);
}
}  // namespace

void TSlide::ReadOld(ShowStream &in, const ShowReadContext &ctx) {
  // Zero-filled so that a short final block reads as zeros and empty strings; ReadSome never
  // throws.
  uint8_t b[kOldBlockSize] = {};
  in.ReadSome(b, kOldBlockSize);
  // Folder at offset 0 and name at 256, joined as they stand.
  FileName = BlockString(b, 0, 255) + BlockString(b, 256, 255);
  Background.Color = BlockField<uint32_t>(b, 516);
  PictureHeight32 = PictureHeight = BlockField<int16_t>(b, 520);
  PictureWidth32 = PictureWidth = BlockField<int16_t>(b, 522);
  PictureTop32 = PictureTop = BlockField<int16_t>(b, 524);
  PictureLeft32 = PictureLeft = BlockField<int16_t>(b, 526);
  Center = b[528];
  uint8_t captionFlag = b[529];

  TSlideCaption c = NewCaption();
  // The length byte is at 536 and characters run from 537 to 569, at most 33, stopping before the
  // font size at 570.
  c.FontName = BlockString(b, 536, 570 - 537);
  c.FontSize = BlockField<int16_t>(b, 570);
  c.FontColor = BlockField<uint32_t>(b, 572);
  c.FontStyle = b[576];
  c.BackColor = BlockField<uint32_t>(b, 580);
  c.Top32 = c.Top = BlockField<int16_t>(b, 584);
  c.Left32 = c.Left = BlockField<int16_t>(b, 586);
  c.Width32 = c.Width = BlockField<int16_t>(b, 588);
  c.Transparent = 0;
  c.HorzPlacement = 0;
  c.VertPlacement = 0;
  c.Visible = captionFlag;

  uint8_t oldCode = b[590];
  uint16_t blockSize = BlockField<uint16_t>(b, 592);
  ForeSound.Play_Sound = b[594];
  ForeSound.FileName = OldSoundFileName(BlockString(b, 595, 255), BlockString(b, 851, 255));
  Duration = b[1107];
  // The stored value counts seconds beyond three: 2 gives 5000 ms, and -3 gives 0.
  Additional_Time = 3000 + int32_t(BlockField<int16_t>(b, 1108)) * 1000;

  // From 5.2 a flag byte after the block says whether a thumbnail follows.
  if (ctx.Has(kFeature52)) {
    uint8_t hasThumbnail = 0;
    in.Read(hasThumbnail);
    if (hasThumbnail) ReadStoredThumbnail(in, storedThumbnail, true);
  }
  c.Lines = in.ReadTaggedStringList();
  // The caption is kept only when its flag is set and its text is not empty.
  if (captionFlag && !c.JoinedText().empty()) Captions.push_back(std::move(c));

  // Reset first so options the old code does not set keep their defaults.
  Transition = TTransition();
  TranslateOldTransition(oldCode, blockSize, Transition);
}

const TTransition &TransitionShown(const TSlide &copy, const TStyleSheet &sheet) {
  return (copy.Style_Sheet_Options & ssTransition) ? sheet.Transition : copy.Transition;
}

int TransitionTimeOf(const TTransition &transition) {
  // A flicker-free transition counts as taking no time.
  return transition.TransitionType() == TTransitionType::ttFlickerFree ? 0 : transition.Milliseconds;
}

}  // namespace vistrola
