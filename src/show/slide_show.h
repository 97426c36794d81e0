#pragma once
// The in-memory show: its slides in order, the style sheet, the thumbnails and
// the settings read from the show file's header.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gfx/bitmap.h"
#include "platform/messages.h"
#include "platform/screen.h"
#include "platform/twips.h"
#include "show/show_format.h"
#include "show/slide.h"
#include "show/style_sheet.h"
#include "show/thumbnail_list.h"

namespace vistrola {

class TSlideShow {
 public:
  // screen: the display the show is read for (sizes, DPI). messages: where the
  // user's message boxes go. thumbnails: the list to fill, not owned; none
  // when the caller does not want thumbnails.
  TSlideShow(const ScreenInfo &screen, MessageSink &messages, ThumbnailList *thumbnails = nullptr);
  ~TSlideShow();
  TSlideShow(const TSlideShow &) = delete;
  TSlideShow &operator=(const TSlideShow &) = delete;

  // Reads a show file. False, with the user told why, when the file is missing
  // or is not a show file; a malformed file throws ShowReadError (the slides
  // read before the fault stay in the show, never a half-read one).
  // path: as the file system spells it.
  bool Open(const std::string &path);
  // The same on a file's bytes already in memory; path names the file.
  bool OpenBytes(const std::string &path, std::shared_ptr<const std::vector<uint8_t>> data);
  enum class OpenFailure { None, Missing, NotAShow };
  // Why the last Open returned false.
  OpenFailure LastOpenFailure() const { return lastOpenFailure_; }

  bool Modified = false;
  bool LoopShow = false;
  std::string FileName;  // Windows-1252, as every model string
  bool Loaded = false;
  IntPoint ScreenSize;
  IntPoint DesignExtent;  // twips; the header's design size once read
  float AspectRatio;
  TStyleSheet StyleSheet;
  ThumbnailList *Thumbnails;
  bool KeepCursorVisible = false;
  uint8_t ThumbnailSize = 60;

  // What the header said, for inspection.
  std::string Signature;
  uint32_t Features = 0;
  bool Packaged = false;
  int32_t DesignWidth, DesignHeight;  // as read; the screen size by default

  std::string FilePathPart() const { return FilePathPartOf(FileName); }
  std::string FileNamePart() const { return FileNamePartOf(FileName); }
  void SetFilePathPart(std::string_view v) { FileName = WithFilePathPart(FileName, v); }
  void SetFileNamePart(std::string_view v) { FileName = WithFileNamePart(FileName, v); }

  bool Playing() const { return playing_; }
  void SetPlaying(bool playing) { playing_ = playing; }

  const ScreenInfo &Screen() const { return screen_; }
  MessageSink &Messages() const { return messages_; }

  int SlideCount() const { return int(slides_.size()); }
  TSlide *SlideAt(int i) const { return slides_[size_t(i)].slide.get(); }
  // Lower-cased picture file name the slide was indexed under.
  const std::string &SlideKey(int i) const { return slides_[size_t(i)].key; }
  int IndexOfSlide(const TSlide *slide) const;

  // Takes ownership; index is clamped to 0..SlideCount().
  void AddSlide(std::unique_ptr<TSlide> slide, int index);
  void NumberSlides();
  // Index of the new thumbnail in Thumbnails, or -1.
  int AddThumbnail(const Bitmap &bitmap);

  // The name a new show gets before any file is read into it.
  static std::string DefaultFileName(int number);

 private:
  struct SlideEntry {
    std::string key;
    std::unique_ptr<TSlide> slide;
  };
  template <typename AddFn>
  int AddToThumbnails(AddFn add);

  ScreenInfo screen_;
  MessageSink &messages_;
  std::vector<SlideEntry> slides_;
  bool playing_ = false;
  bool capacityReported_ = false;
  OpenFailure lastOpenFailure_ = OpenFailure::None;
  std::shared_ptr<const std::vector<uint8_t>> fileData_;

  friend class ShowFileReader;
};

// Shows created so far in this process, minus those filled from a file.
int ShowsCreated();

}  // namespace vistrola
