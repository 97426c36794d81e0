/*
 * Loads a show file into a TSlideShow and keeps its slide list and thumbnail list in step. Open
 * checks that the file exists, reads it whole and hands the bytes to OpenBytes. OpenBytes parses
 * the header and the style sheet, then reads slide records until the stream ends. Each slide is
 * rebased for packaged shows, gets its stored thumbnail through AddToThumbnails, has 8.1+ twips
 * converted to pixels and is appended by AddSlide. A process-wide counter numbers new shows and
 * takes one back when a show is filled from a file.
 */
#include "show/slide_show.h"

#include <QCoreApplication>
#include <QStandardPaths>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>

#include "show/show_stream.h"

namespace vistrola {

namespace {
// Each constructor takes the next number for its default file name; each successful OpenBytes
// gives one back.
std::atomic<int> g_showsCreated{0};

// The whole file in one read: the reader then parses from memory.
std::shared_ptr<const std::vector<uint8_t>> ReadWholeFile(const std::string &path) {
  // Every failure, whether opening or reading, becomes a FileOpen ShowReadError naming the path
  // and the reason.
  auto fail = [&path](const char *why) -> ShowReadError {
    return ShowReadError(ShowReadError::Kind::FileOpen,
                         "Cannot open file \"" + Utf8ToAnsi(path) + "\". " + Utf8ToAnsi(why));
  };
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) throw fail(std::strerror(errno));
  auto data = std::make_shared<std::vector<uint8_t>>();
  struct stat st;
  // The stat size is only a first guess: the buffer is sized to it, then trimmed to what fread
  // actually delivered.
  if (::fstat(fileno(f), &st) == 0 && st.st_size > 0) {
    data->resize(size_t(st.st_size));
    data->resize(std::fread(data->data(), 1, data->size(), f));
  }
  // Whatever the size said (a pipe, a file still growing), read to the end.
  uint8_t chunk[1 << 16];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data->insert(data->end(), chunk, chunk + n);
  // A short read only ends the loop; the error flag, taken before fclose, is what makes the read
  // fail.
  bool bad = std::ferror(f);
  std::fclose(f);
  if (bad) throw fail("read failed");
  return data;
}

// Twips of an 8.1+ file to screen pixels. Most stored points are the origin
// (no zoom, a caption at the corner), which needs no arithmetic.
IntPoint ToPixels(const TwipsMapping &m, int32_t x, int32_t y) {
  return x == 0 && y == 0 ? IntPoint{0, 0} : m.LPtoDP(x, y);
}

// One slide's design units to pixels.
void ConvertSlideDesignUnits(TSlide &s, const TwipsMapping &m) {
  // Stored 32-bit twips go into the 16-bit pixel fields, and the 32-bit values stay as read. Width
  // and height are converted like a point, so they scale the same way as positions.
  IntPoint p = ToPixels(m, s.PictureLeft32, s.PictureTop32);
  s.PictureLeft = int16_t(p.x);
  s.PictureTop = int16_t(p.y);
  p = ToPixels(m, s.PictureWidth32, s.PictureHeight32);
  s.PictureWidth = int16_t(p.x);
  s.PictureHeight = int16_t(p.y);
  // ZoomRect and ZoomPoint are read from and written back to the same fields, unlike the picture
  // and caption values.
  p = ToPixels(m, s.ZoomRect.Left, s.ZoomRect.Top);
  s.ZoomRect.Left = p.x;
  s.ZoomRect.Top = p.y;
  p = ToPixels(m, s.ZoomRect.Right, s.ZoomRect.Bottom);
  s.ZoomRect.Right = p.x;
  s.ZoomRect.Bottom = p.y;
  for (TSlideCaption &c : s.Captions) {
    p = ToPixels(m, c.Left32, c.Top32);
    c.Left = int16_t(p.x);
    c.Top = int16_t(p.y);
    // A lone width is scaled as the x of the point (Width32, 0).
    c.Width = int16_t(ToPixels(m, c.Width32, 0).x);
  }
  // -1 means "no zoom target" and is not a length to convert.
  if (s.ZoomTarget32 != -1) s.ZoomTarget = int16_t(ToPixels(m, s.ZoomTarget32, 0).x);
  s.ZoomPoint = ToPixels(m, s.ZoomPoint.x, s.ZoomPoint.y);
}
}  // namespace

int ShowsCreated() { return g_showsCreated.load(); }

std::string TSlideShow::DefaultFileName(int number) {
  std::string folder = Utf8ToAnsi(
      QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString());
  // A documents path shorter than four characters, empty included, is not used; the application
  // folder is taken instead, or "." when there is no application object. For example, number 3
  // gives <folder>/My Slide Shows/SlideShow3.sho.
  if (folder.size() < 4) {
    folder = QCoreApplication::instance()
                 ? Utf8ToAnsi(QCoreApplication::applicationDirPath().toStdString())
                 : std::string(".");
  }
  return folder + "/My Slide Shows/SlideShow" + std::to_string(number) + ".sho";
}

TSlideShow::TSlideShow(const ScreenInfo &screen, MessageSink &messages, ThumbnailList *thumbnails)
    : StyleSheet(screen.width), Thumbnails(thumbnails), screen_(screen), messages_(messages) {
  // Pre-increment, so the first show made in a process is numbered 1.
  FileName = DefaultFileName(++g_showsCreated);
  ScreenSize = {screen.width, screen.height};
  // Height over width: 1024 by 768 gives 0.75; a zero width gives 0 rather than dividing by zero.
  AspectRatio = screen.width ? float(screen.height) / float(screen.width) : 0.0f;
  // DesignExtent is in twips, converted from screen pixels through the DPI; DesignWidth and
  // DesignHeight stay in pixels until a header replaces them.
  DesignExtent = TwipsMapping(screen.dpi).DPtoLP(screen.width, screen.height);
  DesignWidth = screen.width;
  DesignHeight = screen.height;
  if (Thumbnails) Thumbnails->SetSize(60, 60);
}

TSlideShow::~TSlideShow() {
  // Front to back, as the slides were made.
  for (SlideEntry &e : slides_) e.slide.reset();
  slides_.clear();
  // Thumbnails is not owned, so it is only cleared here.
  if (Thumbnails) Thumbnails->Clear();
}

int TSlideShow::IndexOfSlide(const TSlide *slide) const {
  for (size_t i = 0; i < slides_.size(); ++i)
    if (slides_[i].slide.get() == slide) return int(i);
  return -1;
}

void TSlideShow::AddSlide(std::unique_ptr<TSlide> slide, int index) {
  // A slide that cannot be displayed gets the show's default transition number, whatever it
  // carried.
  if (!slide->Displayable()) slide->Transition.TransitionNumber = DefaultTransitionNumber();
  // Out-of-range positions are pinned: -5 inserts at the front, and SlideCount() + 3 appends.
  index = std::clamp(index, 0, SlideCount());
  // The key is taken before the slide is moved into the entry, since the move empties the pointer.
  std::string key = slide->FileNamePart();
  slide->Show = this;
  slides_.insert(slides_.begin() + index, SlideEntry{std::move(key), std::move(slide)});
  Modified = true;
}

void TSlideShow::NumberSlides() {
  for (size_t i = 0; i < slides_.size(); ++i) slides_[i].slide->Number = int32_t(i + 1);
}

template <typename AddFn>
int TSlideShow::AddToThumbnails(AddFn add) {
  // With no list, the caller gets -1, the same as when the list is full.
  if (!Thumbnails) return -1;
  int index = add();
  if (index >= 0) return index;
  // Full: keep only the thumbnails slides still refer to, then try again.
  std::vector<int> keep;
  // Slides are walked in order. If they hold indices 7, -1 and 3, keep becomes [7, 3] and their
  // indices become 0 and 1, so each index is its entry's position in keep.
  for (SlideEntry &e : slides_) {
    if (e.slide->ThumbnailIndex < 0) continue;
    keep.push_back(e.slide->ThumbnailIndex);
    e.slide->ThumbnailIndex = int16_t(keep.size() - 1);
  }
  Thumbnails->Compact(keep);
  index = add();
  // Told once per show: a large show would otherwise raise one box per slide.
  if (index < 0 && !capacityReported_) {
    capacityReported_ = true;
    messages_.Show("Thumbnail Capacity Exceeded",
                   "The thumbnail image capacity has been exceeded. Remaining thumbnails will be blank.",
                   MessageIcon::Error);
  }
  return index;
}

int TSlideShow::AddThumbnail(const Bitmap &bitmap) {
  // A null bitmap adds nothing and returns -1 without touching the list.
  if (bitmap.isNull()) return -1;
  return AddToThumbnails([&] { return Thumbnails->Add(bitmap); });
}

bool TSlideShow::Open(const std::string &path) {
  const std::string ansiPath = Utf8ToAnsi(path);
  lastOpenFailure_ = OpenFailure::None;
  // Only a missing or non-regular file returns false here; a file that exists but cannot be read
  // throws from ReadWholeFile.
  if (!IsRegularFile(path)) {
    lastOpenFailure_ = OpenFailure::Missing;
    messages_.Show("Missing File", "Slide Show file " + ansiPath + " cannot be found.",
                   MessageIcon::Error);
    return false;
  }
  return OpenBytes(path, ReadWholeFile(path));
}

bool TSlideShow::OpenBytes(const std::string &path, std::shared_ptr<const std::vector<uint8_t>> data) {
  // A null buffer becomes an empty one, so the span below always has a vector behind it.
  if (!data) data = std::make_shared<const std::vector<uint8_t>>();
  const std::string ansiPath = Utf8ToAnsi(path);
  lastOpenFailure_ = OpenFailure::None;
  ShowReadContext ctx;
  ctx.showFolder = FolderPart(ansiPath);
  ShowStream in(std::span<const uint8_t>(data->data(), data->size()));

  // The field is a length byte followed by the text; a length that would run past the field leaves
  // the signature empty.
  uint8_t sigField[kSignatureFieldSize] = {};
  in.ReadSome(sigField, sizeof sigField);
  uint8_t loop = 0, packaged = 0;
  in.Read(loop);
  in.Read(packaged);
  std::string signature;
  if (sigField[0] < kSignatureFieldSize)
    signature.assign(reinterpret_cast<const char *>(sigField + 1), sigField[0]);
  // The signature alone decides which sections follow, and every later read is gated on these
  // feature bits.
  ctx.features = FeaturesForSignature(signature);

  if (ctx.Has(kFeature80)) {
    in.Read(ThumbnailSize);
    if (Thumbnails && Thumbnails->height() != ThumbnailSize)
      Thumbnails->SetSize(ThumbnailSize, ThumbnailSize);
  }
  // The file is rejected before any header value is stored, so FileName, LoopShow, Signature and
  // Packaged keep their earlier values.
  if (ctx.features == 0) {
    lastOpenFailure_ = OpenFailure::NotAShow;
    messages_.Show("", "File " + ansiPath + " is not a slide show file or is from a later version of Vistrola",
                   MessageIcon::None, true);
    return false;
  }
  FileName = ansiPath;
  LoopShow = loop != 0;
  ctx.packaged = packaged != 0;
  Packaged = ctx.packaged;
  Signature = signature;
  Features = ctx.features;
  ctx.thumbnailSize = ThumbnailSize;
  // This is reset for each file, so an overflow while reading this file is reported once even if
  // an earlier read already reported one.
  capacityReported_ = false;

  if (ctx.Has(kFeature40)) in.Skip(5);
  if (ctx.Has(kFeature50)) {
    in.Read(DesignWidth);
    in.Read(DesignHeight);
    // 8.1+ files store the design size already in twips; older files store pixels, which are
    // converted through this screen's DPI.
    DesignExtent = ctx.Has(kFeature81) ? IntPoint{DesignWidth, DesignHeight}
                                       : TwipsMapping(screen_.dpi).DPtoLP(DesignWidth, DesignHeight);
  }
  if (ctx.Has(kFeature70)) {
    uint8_t keep = KeepCursorVisible;
    in.Read(keep);
    KeepCursorVisible = keep != 0;
  }
  if (ctx.Has(kFeature60)) StyleSheet.Read(in, ctx);

  const std::string showPath = FilePathPart();
  // A packaged show keeps its files beside the show file, so the texture keeps only its name and
  // takes the show's folder.
  if (ctx.packaged && StyleSheet.Background.Use_Texture)
    StyleSheet.Background.Texture = showPath + NamePart(StyleSheet.Background.Texture);

  // Each slide is finished (design units to pixels included) while its
  // record is still in the caches, and so is complete when a later record
  // turns out malformed and the slides before it stay in the show.
  const TwipsMapping twips(screen_.dpi);
  const bool inTwips = ctx.Has(kFeature81);
  while (!in.AtEnd()) {
    auto slide = std::make_unique<TSlide>(this);
    if (ctx.Has(kFeature60))
      slide->Read(in, ctx);
    else
      slide->ReadOld(in, ctx);
    if (ctx.packaged) {
      // Only slides that name a picture are rebased.
      if (!slide->FileNamePart().empty()) slide->SetFilePathPart(showPath);
      TBackground &bg = slide->Background;
      if (bg.Use_Texture && !bg.Texture.empty()) bg.Texture = showPath + NamePart(bg.Texture);
    }
    const TSlide::StoredThumbnail &t = slide->storedThumbnail;
    if (t.length > 0) {
      int square = t.centred ? ThumbnailSize : 0;
      // The result is -1 when there is no list or the list stays full, which leaves the slide
      // marked as having no thumbnail.
      slide->ThumbnailIndex = int16_t(AddToThumbnails(
          [&] { return Thumbnails->AddEncoded(data, t.offset, t.length, square); }));
    }
    if (inTwips) ConvertSlideDesignUnits(*slide, twips);
    // Slides are appended in file order; AddSlide sets Modified, which is cleared once every
    // record is in.
    AddSlide(std::move(slide), SlideCount());
  }

  Loaded = true;
  Modified = false;
  // This makes ShowsCreated count only shows that were not filled from a file.
  --g_showsCreated;
  ScreenSize = {screen_.width, screen_.height};
  return true;
}

}  // namespace vistrola
