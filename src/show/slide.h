#pragma once
// One slide of a show: its picture and box, background, transition, captions,
// sounds, schedule and the zoom settings.
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "platform/twips.h"
#include "show/background.h"
#include "show/caption.h"
#include "show/schedule.h"
#include "show/show_format.h"
#include "show/slide_sound.h"
#include "show/style_sheet.h"
#include "show/transition.h"

namespace vistrola {

class TSlideShow;

enum TRotation : uint8_t { r0 = 0, r90, r180, r270 };

struct IntRect {
  int32_t Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const IntRect &) const = default;
  // Right and Bottom are exclusive, as stored.
  QRect ToQRect() const { return QRect(QPoint(Left, Top), QPoint(Right - 1, Bottom - 1)); }
};

class TSlide {
 public:
  // screenWidth: for the default caption width of captions made for this slide.
  explicit TSlide(TSlideShow *show);
  TSlide(TSlideShow *show, int screenWidth);
  virtual ~TSlide() = default;
  TSlide(const TSlide &) = delete;
  TSlide &operator=(const TSlide &) = delete;

  TSlide *SourceSlide = nullptr;
  std::string FileName;
  uint8_t Center = 1;
  uint8_t Duration = sdTimeElapsed;
  int32_t Additional_Time = 0;
  uint8_t Rotation = r0;
  uint8_t Style_Sheet_Options = 0;
  uint8_t Animate = 0, Overlay = 0, Spacer = 0;
  int16_t ZoomTarget = -1;
  int32_t ZoomTarget32 = -1;  // as stored
  IntPoint ZoomPoint;
  uint8_t BorderWidth = 0;
  uint32_t BorderColor = 0;
  TSlideShow *Show;
  TBackground Background{this};
  // Pixels on the screen after reading; the 32-bit values are as stored.
  int16_t PictureHeight = 0, PictureWidth = 0, PictureTop = 0, PictureLeft = 0;
  int32_t PictureHeight32 = 0, PictureWidth32 = 0, PictureTop32 = 0, PictureLeft32 = 0;
  std::vector<TSlideCaption> Captions;
  TTransition Transition;
  TSlideSound ForeSound{0}, BackSound{1};
  TSchedule Schedule;
  int16_t ThumbnailIndex = -1;
  int32_t Number = 0;
  IntRect CropRect, ZoomRect;
  uint8_t ZoomToPicture = 0;
  IntRect ZoomArea;

  int ScreenWidth() const { return screenWidth_; }
  // A caption with this slide's screen defaults.
  TSlideCaption NewCaption() const { return TSlideCaption(screenWidth_); }

  std::string FilePathPart() const { return FilePathPartOf(FileName); }
  std::string FileNamePart() const { return FileNamePartOf(FileName); }
  void SetFilePathPart(std::string_view v) { FileName = WithFilePathPart(FileName, v); }
  void SetFileNamePart(std::string_view v) { FileName = WithFileNamePart(FileName, v); }

  // False for a spacer, unless it zooms.
  bool Displayable() const;
  // The show's slide before this one (or before the slide it was copied from).
  TSlide *Predecessor() const;

  void CopyFrom(const TSlide &source, bool withThumbnail, bool keepSource, bool appearanceOnly);
  void ApplyStyleSheet(const TSlide &source, const TStyleSheet &sheet, bool withThumbnail);
  // The slide's thumbnail at the show's thumbnail size; leaves bitmap as it is
  // when there is none.
  virtual void GetThumbnail(Bitmap &bitmap) const;

  // Record of 6.0 and later files.
  void Read(ShowStream &in, const ShowReadContext &ctx);
  // Fixed-block record of older files.
  void ReadOld(ShowStream &in, const ShowReadContext &ctx);

  // Where the reader found the slide's stored thumbnail file (length 0: none).
  struct StoredThumbnail {
    size_t offset = 0, length = 0;
    bool centred = false;
  };
  StoredThumbnail storedThumbnail;

 private:
  int screenWidth_;
};

// A slide held outside any show, carrying its own thumbnail picture.
class TClipBoardSlide : public TSlide {
 public:
  using TSlide::TSlide;
  Bitmap Thumbnail;
  void Assign(const TSlide &source);
  void GetThumbnail(Bitmap &bitmap) const override;
};

// The transition a slide copy (style sheet applied) comes on screen with: the
// style sheet's when the slide says so, else its own.
const TTransition &TransitionShown(const TSlide &copy, const TStyleSheet &sheet);
// How long that transition takes; a flicker-free cut takes none.
int TransitionTimeOf(const TTransition &transition);

}  // namespace vistrola
