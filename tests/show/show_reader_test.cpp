/*
 * Writes show files of every stored version from ShowDesc and SlideDesc descriptions, opens them
 * in TSlideShow and checks what comes back. The checks cover which fields each feature bit gates
 * and the defaults used where a field is absent. They also cover the conversions old records need:
 * durations, transition codes, caption options, twips to pixels and packaged paths. Further checks
 * cover refusals and read faults with their messages and error kinds, and how thumbnails fill the
 * thumbnail list. OpenDesc and Open set opened, while messages and thumbnails collect what the
 * reader reports and stores.
 */
#include <gtest/gtest.h>

#include "show/show_stream.h"
#include "show_test_util.h"
#include "gfx/direction.h"

namespace vistrola::test {
namespace {

using enum TTransitionType;

// A slide with a distinctive value in every stored field.
SlideDesc RichSlide(int n) {
  // n shifts the colour, transition number, additional time, picture left, file name and a caption
  // line, so the two slides in one file can be told apart.
  SlideDesc s;
  s.background = {0x00112233u + uint32_t(n), 3, "C:\\tex\\Marble.BMP", 1, 0};
  s.center = 0;
  s.transition.number = uint8_t(60 + n);
  s.transition.milliseconds = 1234 + n;
  s.transition.blockHeight = 7;
  s.transition.direction = 3;
  s.transition.bandWidth = 99;
  s.transition.smoothing = 2;
  s.transition.threeD = 0;
  s.duration = 0;
  s.additionalTime = 4500 + n;
  s.folder = "C:\\Pics\\";
  s.name = "Photo" + std::to_string(n) + ".JPG";
  s.pictureHeight = 300, s.pictureWidth = 400, s.pictureTop = 20, s.pictureLeft = 10 + n;
  CaptionDesc c;
  c.top = 5, c.left = 6, c.width = 200;
  c.fontName = "Arial";
  c.fontSize = 24;
  c.fontColor = 0x0000FF;
  c.fontStyle = 3;
  c.lines = {"Hello", "world " + std::to_string(n)};
  c.alignment = 2, c.horzPlacement = 3, c.vertPlacement = 2, c.fontFlags = 1;
  c.options = 0x0C, c.visible = 1, c.singleLine = 1;
  s.captions = {c};
  s.foreSound = {1, "C:\\Snd\\Song.mp3", 1, 800, 200, 1, 10, 20};
  s.backSound = {1, "D:\\Back.wav", 2, 900, 100, 0, 30, 40};
  s.schedule = {40000.0, 50000.25, 0.25, 0.75, 0x3E};
  s.animate = 1, s.overlay = 1, s.rotation = 2, s.styleSheetOptions = 0x41;
  s.cropRect = {1, 2, 3, 4};
  s.zoomRect = {10, 20, 30, 40};
  s.zoomToPicture = 1;
  s.borderWidth = 4, s.borderColor = 0x80000005u;
  s.zoomTarget = 120;
  s.zoomPoint = {7, 8};
  // Only records without kFeature60 use these: code 35 becomes row 0, and 2 seconds give 5000 ms
  // of additional time.
  s.oldTransitionCode = 35;
  s.oldSeconds = 2;
  return s;
}

class ShowReader : public ShowFileTest {};

// Every version reads back its own fields, and the second of two slides comes
// out right, so each record is consumed to its last byte.
TEST_F(ShowReader, EveryVersionReadsWhatItStores) {
  // kShowVersions pairs each signature with its feature bits; SCOPED_TRACE tags every failure with
  // the signature.
  for (const ShowVersion &v : kShowVersions) {
    SCOPED_TRACE(v.signature);
    const uint32_t f = v.features;
    ShowDesc d;
    d.signature = v.signature;
    d.loopShow = 1;
    d.thumbnailSize = 80;
    d.designWidth = 800, d.designHeight = 600;
    d.keepCursorVisible = 1;
    d.styleSheet.defaultAdditionalTime = 6000;
    d.styleSheet.defaultBorderWidth = 3;
    d.slides = {RichSlide(1), RichSlide(2)};
    auto show = OpenDesc(d, {1920, 1080, 1440});  // 1 twip = 1 pixel
    ASSERT_TRUE(opened);
    ASSERT_EQ(show->SlideCount(), 2);
    EXPECT_EQ(show->Features, f);
    EXPECT_EQ(show->Signature, v.signature);
    EXPECT_TRUE(show->LoopShow);
    // Fields a version does not store take defaults: thumbnail size 60, design width 1920,
    // additional time 5000 and border width 0.
    EXPECT_EQ(show->ThumbnailSize, f & kFeature80 ? 80 : 60);
    EXPECT_EQ(show->DesignWidth, f & kFeature50 ? 800 : 1920);
    EXPECT_EQ(show->KeepCursorVisible, (f & kFeature70) != 0);
    EXPECT_EQ(show->StyleSheet.DefaultAdditionalTime, f & kFeature60 ? 6000 : 5000);
    EXPECT_EQ(show->StyleSheet.DefaultBorderWidth, f & kFeature83 ? 3 : 0);
    EXPECT_TRUE(show->Loaded);
    EXPECT_FALSE(show->Modified);

    const TSlide &s = *show->SlideAt(1);
    EXPECT_EQ(s.FileName, "C:\\Pics\\Photo2.JPG");
    EXPECT_EQ(s.FilePathPart(), "c:\\pics\\");
    EXPECT_EQ(s.FileNamePart(), "photo2.jpg");
    EXPECT_EQ(show->SlideKey(1), "photo2.jpg");
    // 0x00112233 plus n = 2.
    EXPECT_EQ(s.Background.Color, 0x00112235u);
    EXPECT_EQ(s.Center, 0);
    EXPECT_EQ(s.PictureLeft, 12);
    EXPECT_EQ(s.PictureWidth, 400);
    EXPECT_EQ(s.PictureHeight, f & kFeature81 ? -300 : 300);  // twips grow upwards
    ASSERT_EQ(s.Captions.size(), 1u);
    const TSlideCaption &c = s.Captions[0];
    EXPECT_EQ(c.Lines, (std::vector<std::string>{"Hello", "world 2"}));
    EXPECT_EQ(c.FontSize, 24);
    EXPECT_EQ(c.Width, 200);
    if (f & kFeature60) {
      EXPECT_EQ(s.Background.Brush_Style, 3);
      EXPECT_EQ(s.Transition.TransitionNumber, 62);
      EXPECT_EQ(s.Transition.BandWidth, 99);
      EXPECT_EQ(s.Transition.Smoothing, f & kFeature70 ? 2 : 0);
      EXPECT_EQ(s.Additional_Time, 4502);
      EXPECT_EQ(s.Animate, 1);
      EXPECT_EQ(s.Overlay, 1);
      EXPECT_EQ(s.Rotation, 2);
      EXPECT_EQ(s.Style_Sheet_Options, 0x41);
      // Between 6.0 and 7.0 horizontal placement is not stored and reads 1; older records read 0.
      EXPECT_EQ(c.HorzPlacement, f & kFeature70 ? 3 : 1);
      // Before 8.0 caption options are not stored, so the caption takes the slide's
      // Style_Sheet_Options, 0x41.
      EXPECT_EQ(c.CaptionOptions, f & kFeature80 ? 0x0C : 0x41);
      EXPECT_EQ(c.SingleLine, f & kFeature80 ? 1 : 0);
      EXPECT_EQ(s.ForeSound.Play_Sound, 1);
      EXPECT_EQ(s.ForeSound.FileName, "C:\\Snd\\Song.mp3");
    } else {
      EXPECT_EQ(s.Transition.TransitionNumber, 0);  // old code 35: the blend
      EXPECT_EQ(s.Additional_Time, 5000);            // 3000 + 2 s
      EXPECT_EQ(s.Rotation, 0);
      EXPECT_EQ(c.HorzPlacement, 0);
    }
    if (f & kFeature70) {
      EXPECT_EQ(s.ForeSound.Volume, 200);
      EXPECT_EQ(s.BackSound.FileName, "D:\\Back.wav");
      EXPECT_EQ(s.BackSound.Kind, 1);
      EXPECT_EQ(s.Schedule.DayMask, 0x3E);
      EXPECT_EQ(s.Schedule.EndMoment, 50000.25);
    } else {
      // Without a stored schedule the day mask is 127, all seven low bits set.
      EXPECT_EQ(s.Schedule.DayMask, 127);
      EXPECT_EQ(s.BackSound.FileName, "");
    }
    EXPECT_EQ(s.ForeSound.StartPoint, f & kFeature80 ? 10 : 0);
    EXPECT_EQ(s.CropRect, (f & kFeature80 ? IntRect{1, 2, 3, 4} : IntRect{}));
    EXPECT_EQ(s.Spacer, 0);
    EXPECT_EQ(s.BorderColor, f & kFeature82 ? 0x80000005u : 0u);
    // Before 8.4 the zoom target reads -1 and the zoom point zero; before 8.2 the border colour
    // reads 0.
    EXPECT_EQ(s.ZoomTarget, f & kFeature84 ? 120 : -1);
    // The stored zoom point y of 8 comes back as -8.
    EXPECT_EQ(s.ZoomPoint, (f & kFeature84 ? IntPoint{7, -8} : IntPoint{}));
  }
  // No version produces a message, so none of these files was taken as damaged.
  EXPECT_TRUE(messages.entries.empty());
}

TEST_F(ShowReader, RefusesUnknownSignaturesAndLeavesTheShowAlone) {
  // A case change, a trailing space, a later version, an empty signature and another program's
  // name are each refused.
  for (const char *sig : {"vistrola 8.4", "Vistrola 8.4 ", "Vistrola 9.0", "", "Brindlewick 4.0"}) {
    ShowDesc d;
    d.signature = "Vistrola 8.4";
    d.slides = {RichSlide(1)};
    std::vector<uint8_t> bytes = WriteShow(d);
    // The 41-byte signature field is rewritten in place, so everything after it is still a valid
    // show.
    ByteWriter sigField;
    sigField.ShortString(sig, 41);
    std::copy(sigField.bytes.begin(), sigField.bytes.end(), bytes.begin());
    std::string path = WriteBytes(bytes);
    messages.entries.clear();
    auto show = std::make_unique<TSlideShow>(ScreenInfo{}, messages, &thumbnails);
    // A refused open must leave the earlier file name and the empty slide list as they were.
    std::string before = show->FileName;
    EXPECT_FALSE(show->Open(path)) << sig;
    EXPECT_EQ(show->LastOpenFailure(), TSlideShow::OpenFailure::NotAShow);
    EXPECT_EQ(show->SlideCount(), 0);
    EXPECT_EQ(show->FileName, before);
    ASSERT_EQ(messages.entries.size(), 1u);
    EXPECT_EQ(messages.entries[0].text,
              "File " + path + " is not a slide show file or is from a later version of Vistrola");
    EXPECT_TRUE(messages.entries[0].beep);
  }
}

TEST_F(ShowReader, MissingFileIsReported) {
  std::string path = PathOf("nothing here.bld");
  auto show = Open(path);
  EXPECT_FALSE(opened);
  EXPECT_EQ(show->LastOpenFailure(), TSlideShow::OpenFailure::Missing);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].caption, "Missing File");
  EXPECT_EQ(messages.entries[0].text, "Slide Show file " + path + " cannot be found.");
  EXPECT_EQ(messages.entries[0].icon, MessageIcon::Error);
  // A folder is not a show file either.
  Open(dir_.path().toStdString());
  EXPECT_FALSE(opened);
}

// Bytes of a two-slide 8.4 show and the offset where its second slide starts.
std::pair<std::vector<uint8_t>, size_t> TwoSlideShow() {
  ShowDesc d;
  d.slides = {RichSlide(1)};
  // A one-slide file ends where the second slide's record begins in the two-slide file, so its
  // size is that offset.
  size_t second = WriteShow(d).size();
  d.slides.push_back(RichSlide(2));
  return {WriteShow(d), second};
}

TEST_F(ShowReader, MalformedSlideRaisesAndIsNotAdded) {
  auto [bytes, second] = TwoSlideShow();
  const size_t textureTag = second + 5;  // colour and brush style come first
  ASSERT_EQ(bytes[textureTag], 0x01);

  struct Case {
    const char *what;
    std::function<void(std::vector<uint8_t> &)> damage;
    ShowReadError::Kind kind;
  };
  // A bad marker or type byte is an invalid property; a length reaching past the data and a cut
  // inside a string are stream read errors.
  const Case cases[] = {
      {"wrong marker", [&](auto &b) { b[textureTag] = 0x02; }, ShowReadError::Kind::InvalidProperty},
      {"wrong type", [&](auto &b) { b[textureTag + 1] = 0x09; }, ShowReadError::Kind::InvalidProperty},
      {"4 GB string",
       [&](auto &b) {
         // String marker and type, then a length of 0xFFFFFFFF with nothing after it.
         std::vector<uint8_t> huge = {0x01, 0x0C, 0xFF, 0xFF, 0xFF, 0xFF};
         b.resize(textureTag);
         b.insert(b.end(), huge.begin(), huge.end());
       },
       ShowReadError::Kind::StreamRead},
      {"cut inside a string", [&](auto &b) { b.resize(textureTag + 5); }, ShowReadError::Kind::StreamRead},
      {"thumbnail longer than the file",
       [&](auto &b) {
         // Last slide: its thumbnail length sits 4 + 16 + 16 + 2 + 5 + 12 bytes before the end.
         size_t at = b.size() - (4 + 16 + 16 + 2 + 5 + 12);
         // A length near 2 GB, copied in host byte order, far beyond the bytes left.
         int32_t len = 0x7FFFFFF0;
         std::memcpy(b.data() + at, &len, 4);
       },
       ShowReadError::Kind::StreamRead},
  };
  // The player goes on with the slides read before a fault, so each of them
  // is finished as in a whole file: its twips (an 8.4 file) already pixels.
  const auto intact = Open(WriteBytes(bytes, "intact.bld"));
  ASSERT_TRUE(opened);
  const TSlide &whole = *intact->SlideAt(0);
  // The pixel width differs from the stored 32-bit twips, so matching widths on the kept slide
  // below show that it was converted too.
  ASSERT_NE(whole.PictureWidth, whole.PictureWidth32);
  for (const Case &c : cases) {
    std::vector<uint8_t> b = bytes;
    c.damage(b);
    auto show = std::make_unique<TSlideShow>(ScreenInfo{}, messages, &thumbnails);
    // Open throws ShowReadError for a fault rather than returning false; finishing without one
    // fails the case.
    try {
      show->Open(WriteBytes(b));
      ADD_FAILURE() << c.what << ": read without error";
    } catch (const ShowReadError &e) {
      EXPECT_EQ(e.kind(), c.kind) << c.what;
    }
    // The first slide, read before the fault in the second, is kept, and the show is not marked
    // loaded.
    ASSERT_EQ(show->SlideCount(), 1) << c.what;
    EXPECT_FALSE(show->Loaded) << c.what;
    const TSlide &kept = *show->SlideAt(0);
    EXPECT_EQ(kept.PictureLeft, whole.PictureLeft) << c.what;
    EXPECT_EQ(kept.PictureTop, whole.PictureTop) << c.what;
    EXPECT_EQ(kept.PictureWidth, whole.PictureWidth) << c.what;
    EXPECT_EQ(kept.PictureHeight, whole.PictureHeight) << c.what;
    EXPECT_EQ(kept.Captions.at(0).Width, whole.Captions.at(0).Width) << c.what;
    EXPECT_EQ(kept.ZoomRect, whole.ZoomRect) << c.what;
    EXPECT_EQ(kept.ZoomPoint, whole.ZoomPoint) << c.what;
  }
}

TEST_F(ShowReader, FixedFieldsCutOffAtTheEndAreShortReads) {
  auto [bytes, second] = TwoSlideShow();
  // Drop the zoom point and half of the zoom target.
  bytes.resize(bytes.size() - 10);
  auto show = Open(WriteBytes(bytes));
  // A cut in the trailing fixed fields is not an error: both slides load, and the missing fields
  // keep their defaults.
  ASSERT_TRUE(opened);
  ASSERT_EQ(show->SlideCount(), 2);
  const TSlide &s = *show->SlideAt(1);
  EXPECT_EQ(s.ZoomPoint, IntPoint{});
  EXPECT_EQ(s.ZoomTarget32, int32_t(0xFFFF0000u | 120));  // low bytes read, the rest kept from -1
  // Fields before the cut read normally.
  EXPECT_EQ(s.BorderWidth, 4);
}

TEST_F(ShowReader, FileEndingAfterTheStyleSheetHasNoSlides) {
  ShowDesc d;
  // An empty random list stays empty instead of taking the 170-entry default.
  d.styleSheet.randomTransitions = {};
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  EXPECT_EQ(show->SlideCount(), 0);
  EXPECT_TRUE(show->StyleSheet.RandomTransitions.empty());
}

TEST_F(ShowReader, StyleSheetBackgroundFallsBackToColourOnly) {
  ShowDesc d;
  // With a colour-only background, the brush style and tiling come from defaults: clear and tiled.
  d.styleSheet.backgroundColorOnly = true;
  d.styleSheet.background.color = 0x00ABCDEF;
  d.styleSheet.transition.number = 7;
  // The random list is kept exactly as stored.
  d.styleSheet.randomTransitions = {3, 200, 9};
  d.slides = {RichSlide(1)};
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  const TStyleSheet &ss = show->StyleSheet;
  EXPECT_EQ(ss.Background.Color, 0x00ABCDEFu);
  EXPECT_EQ(ss.Background.Brush_Style, bsClear);
  EXPECT_EQ(ss.Background.Texture_Tiled, 1);
  EXPECT_EQ(ss.Transition.TransitionNumber, 7);
  EXPECT_EQ(ss.RandomTransitions, (std::vector<uint8_t>{3, 200, 9}));
  EXPECT_EQ(show->SlideCount(), 1);
}

TEST_F(ShowReader, StyleSheetDefaults) {
  ShowDesc d;
  // A 4.0 show written from a default description reads back these style-sheet values.
  d.signature = "Vistrola 4.0";
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  const TStyleSheet &ss = show->StyleSheet;
  EXPECT_EQ(ss.RandomTransitions.size(), 170u);
  EXPECT_EQ(ss.ShowCaption2.HorzPlacement, 1);
  EXPECT_EQ(ss.ShowCaption2.VertPlacement, 2);
  EXPECT_EQ(ss.ShowCaption2.SingleLine, 1);
  EXPECT_EQ(ss.DefaultCaption.Width, 480);
  EXPECT_EQ(ss.DefaultCaption.FontName, "Times New Roman");
  EXPECT_EQ(ss.DefaultCaption.BackColor, 0xFFFFFFu);
}

TEST_F(ShowReader, OldDurationsMapBefore70) {
  struct Case {
    uint8_t stored, duration, fade;
    uint16_t volume;
    int32_t fadeTime;
  };
  // Before 7.0 a stored duration of 3 or 4 means time elapsed with a fade down or up, which gives
  // volume 0 or 255 and a fade time equal to the 4000 ms additional time. Durations 0 to 2 map to
  // their own end conditions with no fade, and 5 passes through unchanged.
  const Case cases[] = {{0, sdEnterPressed, foNone, 77, 0},   {1, sdForeSoundEnded, foNone, 77, 0},
                        {2, sdTimeElapsed, foNone, 77, 0},    {3, sdTimeElapsed, foFadeDown, 0, 4000},
                        {4, sdTimeElapsed, foFadeUp, 255, 4000}, {5, 5, foNone, 77, 0}};
  for (const Case &c : cases) {
    ShowDesc d;
    d.signature = "Vistrola 6.0";
    d.styleSheet.defaultDuration = c.stored;
    SlideDesc s;
    s.duration = c.stored;
    s.additionalTime = 4000;
    d.slides = {s};
    auto show = OpenDesc(d);
    ASSERT_TRUE(opened);
    TSlide &slide = *show->SlideAt(0);
    EXPECT_EQ(slide.Duration, c.duration) << int(c.stored);
    EXPECT_EQ(show->StyleSheet.DefaultDuration, c.duration);  // the sheet maps the same way
    EXPECT_EQ(slide.ForeSound.FadeOption, c.fade) << int(c.stored);
    // The starting volume is only checked when a fade was derived.
    if (c.fade != foNone) {
      EXPECT_EQ(slide.ForeSound.Volume, c.volume);
    }
    EXPECT_EQ(slide.ForeSound.FadeTime, c.fadeTime) << int(c.stored);
  }
}

TEST_F(ShowReader, CaptionRulesBefore80) {
  ShowDesc d;
  d.signature = "Vistrola 7.0";
  SlideDesc withText, empty, hidden;
  CaptionDesc c;
  c.lines = {"Text"};
  c.options = 0xFF;  // not stored before 8.0
  withText.captions = {c};
  // Before 8.0 the caption's options come from these slide options.
  withText.styleSheetOptions = ssCaptionFont | ssDuration;
  // A caption with no lines is dropped, while a hidden caption with text is kept with Visible 0.
  empty.captions = {CaptionDesc{}};
  c.visible = 0;
  hidden.captions = {c};
  d.slides = {withText, empty, hidden};
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  ASSERT_EQ(show->SlideAt(0)->Captions.size(), 1u);
  EXPECT_EQ(show->SlideAt(0)->Captions[0].CaptionOptions, ssCaptionFont | ssDuration);
  EXPECT_EQ(show->SlideAt(0)->Captions[0].Visible, 1);
  EXPECT_TRUE(show->SlideAt(1)->Captions.empty());
  ASSERT_EQ(show->SlideAt(2)->Captions.size(), 1u);
  EXPECT_EQ(show->SlideAt(2)->Captions[0].Visible, 0);
  // The default caption takes no options from any slide.
  EXPECT_EQ(show->StyleSheet.DefaultCaption.CaptionOptions, 0);
}

TEST_F(ShowReader, OldRecordFieldMap) {
  ShowDesc d;
  d.signature = "Vistrola 5.2";
  SlideDesc s = RichSlide(1);
  s.captions[0].fontName = std::string(40, 'F');  // longer than its field holds
  s.duration = 3;  // taken as stored in this record
  // Additional time is 3000 ms plus oldSeconds times 1000, so -1 gives 2000.
  s.oldSeconds = -1;
  // Spaces are stripped from the sound file name, including the one after the last backslash.
  s.foreSound.fileName = "  C:\\Snd\\ Tune.wav ";
  d.slides = {s};
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  const TSlide &r = *show->SlideAt(0);
  EXPECT_EQ(r.FileName, "C:\\Pics\\Photo1.JPG");
  EXPECT_EQ(r.Background.Color, 0x00112234u);
  // Before 8.1 heights are stored positive, so 300 stays 300.
  EXPECT_EQ(r.PictureHeight, 300);
  EXPECT_EQ(r.PictureLeft, 11);
  EXPECT_EQ(r.Duration, 3);
  EXPECT_EQ(r.Additional_Time, 2000);
  EXPECT_EQ(r.ForeSound.FileName, "C:\\Snd\\Tune.wav");
  EXPECT_EQ(r.ForeSound.Play_Sound, 1);
  ASSERT_EQ(r.Captions.size(), 1u);
  const TSlideCaption &c = r.Captions[0];
  // The font name field holds 33 characters, and the rest is cut off.
  EXPECT_EQ(c.FontName, std::string(33, 'F'));
  EXPECT_EQ(c.FontColor, 0x0000FFu);
  EXPECT_EQ(c.FontStyle, 3);
  EXPECT_EQ(c.Top, 5);
  EXPECT_EQ(c.Left, 6);
  // Fields this record lacks read as 0.
  EXPECT_EQ(c.Transparent, 0);
  EXPECT_EQ(c.SingleLine, 0);
  EXPECT_EQ(c.Alignment, 0);
}

TEST_F(ShowReader, OldTransitionCodesBecomeCatalogueRows) {
  struct Case {
    uint8_t code;
    int row;
    uint8_t direction;
    uint16_t blockHeight, blockWidth;
  };
  // Most codes map to a row with 100x100 blocks. Codes 1, 5, 7 and 8 share one row and differ in
  // direction, and code 37 also gets a direction. Only 34 and 36 use the stored block size of 25,
  // and unknown codes such as 42 and 255 become 255.
  const Case cases[] = {
      {0, 55, tedNone, 100, 100},    {1, 151, tedRight, 100, 100}, {5, 151, tedLeft, 100, 100},
      {7, 151, tedDown, 100, 100},   {8, 151, tedUp, 100, 100},    {9, 58, tedNone, 100, 100},
      {41, 61, tedNone, 100, 100},   {17, 62, tedNone, 100, 100},  {18, 45, tedNone, 100, 100},
      {19, 47, tedNone, 100, 100},   {21, 46, tedNone, 100, 100},  {22, 50, tedNone, 100, 100},
      {25, 53, tedNone, 100, 100},   {39, 24, tedNone, 100, 100},  {31, 90, tedNone, 100, 100},
      {33, 17, tedNone, 100, 100},   {34, 2, tedNone, 25, 1200},   {35, 0, tedNone, 100, 100},
      {36, 1, tedNone, 25, 25},      {37, 54, tedDown, 100, 100},  {38, 57, tedNone, 100, 100},
      {42, 255, tedNone, 100, 100},  {255, 255, tedNone, 100, 100},
  };
  ShowDesc d;
  d.signature = "Brindlewick 2.0";
  for (const Case &c : cases) {
    SlideDesc s;
    s.oldTransitionCode = c.code;
    s.oldBlockSize = 25;
    d.slides.push_back(s);
  }
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  // Every slide is read, so a record consumed wrongly would show up in the count or in a later
  // row.
  ASSERT_EQ(show->SlideCount(), int(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const TTransition &t = show->SlideAt(int(i))->Transition;
    EXPECT_EQ(t.TransitionNumber, cases[i].row) << "code " << int(cases[i].code);
    EXPECT_EQ(t.Direction, cases[i].direction) << "code " << int(cases[i].code);
    EXPECT_EQ(t.BlockHeight, cases[i].blockHeight) << "code " << int(cases[i].code);
    EXPECT_EQ(t.BlockWidth, cases[i].blockWidth) << "code " << int(cases[i].code);
  }
}

TEST_F(ShowReader, TwipsBecomePixelsFrom81) {
  ShowDesc d;
  d.signature = "Vistrola 8.4";
  SlideDesc s;
  // Pixels are twips * dpi / 1440, rounded to nearest with halves up, and y values are negated. At
  // 96 dpi left 1500 gives 100, top -750 gives 50, and height -17008 gives 1133.87, which rounds
  // to 1134. At 120 dpi the top is 62.5, which rounds to 63, and the height 1417.33 rounds to
  // 1417.
  s.pictureLeft = 1500, s.pictureTop = -750, s.pictureWidth = 28800, s.pictureHeight = -17008;
  CaptionDesc c;
  c.left = 15, c.top = -22, c.width = 7;  // 1, 1.47 and 0.47 pixels
  s.captions = {c};
  s.zoomRect = {0, 0, 1440, -1440};
  s.zoomTarget = 2880;
  // x keeps its sign and y flips: at 96 dpi -15 gives -1 and -30 gives 2; at 120 dpi -30 gives
  // 2.5, which rounds to 3.
  s.zoomPoint = {-15, -30};
  SlideDesc none;  // no zoom target
  d.slides = {s, none};
  struct Case {
    int dpi;
    int16_t left, top, width, height, capTop, capWidth, zoomTarget;
    int32_t zoomRight, zoomBottom, zoomX, zoomY;
  };
  const Case cases[] = {{96, 100, 50, 1920, 1134, 1, 0, 192, 96, 96, -1, 2},
                        {120, 125, 63, 2400, 1417, 2, 1, 240, 120, 120, -1, 3}};
  for (const Case &k : cases) {
    auto show = OpenDesc(d, {1920, 1080, k.dpi});
    ASSERT_TRUE(opened);
    const TSlide &r = *show->SlideAt(0);
    EXPECT_EQ(r.PictureLeft, k.left) << k.dpi;
    EXPECT_EQ(r.PictureTop, k.top) << k.dpi;
    EXPECT_EQ(r.PictureWidth, k.width) << k.dpi;
    EXPECT_EQ(r.PictureHeight, k.height) << k.dpi;
    // The raw stored height is kept alongside the converted one.
    EXPECT_EQ(r.PictureHeight32, -17008);
    EXPECT_EQ(r.Captions[0].Left, 1);
    EXPECT_EQ(r.Captions[0].Top, k.capTop) << k.dpi;
    EXPECT_EQ(r.Captions[0].Width, k.capWidth) << k.dpi;
    EXPECT_EQ(r.ZoomRect, (IntRect{0, 0, k.zoomRight, k.zoomBottom})) << k.dpi;
    EXPECT_EQ(r.ZoomTarget, k.zoomTarget) << k.dpi;
    EXPECT_EQ(r.ZoomPoint, (IntPoint{k.zoomX, k.zoomY})) << k.dpi;
    // A zoom target of -1 is not converted.
    EXPECT_EQ(show->SlideAt(1)->ZoomTarget, -1);
    EXPECT_EQ(show->ScreenSize, (IntPoint{1920, 1080}));
  }
  // 8.0 stores pixels: nothing changes.
  d.signature = "Vistrola 8.0";
  auto show = OpenDesc(d, {1920, 1080, 96});
  EXPECT_EQ(show->SlideAt(0)->PictureLeft, 1500);
  EXPECT_EQ(show->SlideAt(0)->PictureTop, -750);
}

TEST_F(ShowReader, PackagedShowTakesFilesFromItsOwnFolder) {
  // Three record layouts, each packaged, with pictures, textures and sounds named under folders
  // elsewhere.
  for (const char *sig : {"Vistrola 8.4", "Vistrola 6.0", "Vistrola 5.0"}) {
    SCOPED_TRACE(sig);
    ShowDesc d;
    d.signature = sig;
    d.packaged = 1;
    d.styleSheet.background = {0, 0, "E:\\Authoring\\Tex\\Sky.JPG", 1, 1};
    SlideDesc s = RichSlide(1);
    s.folder = "C:\\Documents and Settings\\Ann\\My Pictures\\";
    s.foreSound.fileName = "C:\\Music\\Song.mp3";
    s.backSound.fileName = "C:\\Music\\";  // a folder, no file
    SlideDesc noPicture;
    noPicture.folder = "C:\\Elsewhere\\";
    d.slides = {s, noPicture};
    std::string path = Write(d, "Packaged Show.BLD");
    auto show = Open(path);
    ASSERT_TRUE(opened);
    const std::string folder = dir_.path().toStdString() + "/";
    const std::string lower = LowerAnsi(folder);
    const uint32_t f = FeaturesOf(sig);
    const TSlide &r = *show->SlideAt(0);
    // The picture's folder becomes the show's own folder in lower case, while the file name keeps
    // its case.
    EXPECT_EQ(r.FileName, lower + "Photo1.JPG");
    // A slide naming only a folder and no file keeps it as stored.
    EXPECT_EQ(show->SlideAt(1)->FileName, "C:\\Elsewhere\\");
    if (f & kFeature60) {
      // From 6.0, texture paths are moved to the show's lower-cased folder too.
      EXPECT_EQ(show->StyleSheet.Background.Texture, lower + "Sky.JPG");
      EXPECT_EQ(r.Background.Texture, lower + "Marble.BMP");
    }
    if (f & kFeature70) {
      // Sound paths take the show's folder as it is, not lower-cased, and a back sound naming only
      // a folder becomes empty.
      EXPECT_EQ(r.ForeSound.FileName, folder + "Song.mp3");
      EXPECT_EQ(r.BackSound.FileName, "");
    } else if (f & kFeature60) {
      EXPECT_EQ(r.ForeSound.FileName, folder + "Song.mp3");
    } else {
      EXPECT_EQ(r.ForeSound.FileName, "C:\\Music\\Song.mp3");  // old records keep their folder
    }
  }
}

TEST_F(ShowReader, ThumbnailsGoToTheListAtTheShowsSize) {
  ShowDesc d;
  d.thumbnailSize = 40;
  SlideDesc red, none, broken;
  // The show's thumbnail size of 40 sets the list's image size, and a 20x10 picture is stretched
  // to fill 40x40, as the red corners show.
  red.thumbnail = MakeBmp(20, 10, 0xFF0000);
  broken.thumbnail = {'B', 'M', 1, 2, 3};
  d.slides = {red, none, broken};
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  EXPECT_EQ(thumbnails.width(), 40);
  EXPECT_EQ(show->SlideAt(0)->ThumbnailIndex, 0);
  // A slide without a thumbnail gets no slot, while an unreadable one still takes the next slot
  // and is blank white.
  EXPECT_EQ(show->SlideAt(1)->ThumbnailIndex, -1);
  EXPECT_EQ(show->SlideAt(2)->ThumbnailIndex, 1);
  Bitmap img = thumbnails.Image(0);
  ASSERT_EQ(img.size(), QSize(40, 40));
  EXPECT_EQ(img.pixel(0, 0), 0xFFFF0000u);
  EXPECT_EQ(img.pixel(39, 39), 0xFFFF0000u);
  EXPECT_EQ(thumbnails.Image(1).pixel(5, 5), 0xFFFFFFFFu);  // unreadable: blank
  Bitmap got;
  show->SlideAt(0)->GetThumbnail(got);
  EXPECT_EQ(got.size(), QSize(40, 40));
}

TEST_F(ShowReader, OldThumbnailsAreCentredInASquare) {
  ShowDesc d;
  d.signature = "Vistrola 5.2";
  SlideDesc s;
  // This older version centres the thumbnail unscaled in a 60x60 square: a 20x30 picture covers x
  // 20..39 and y 15..44, with white around it.
  s.thumbnail = MakeBmp(20, 30, 0x0000FF);
  d.slides = {s};
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  Bitmap img = thumbnails.Image(show->SlideAt(0)->ThumbnailIndex);
  ASSERT_EQ(img.size(), QSize(60, 60));
  EXPECT_EQ(img.pixel(19, 15), 0xFFFFFFFFu);
  EXPECT_EQ(img.pixel(20, 15), 0xFF0000FFu);
  EXPECT_EQ(img.pixel(39, 44), 0xFF0000FFu);
  EXPECT_EQ(img.pixel(40, 44), 0xFFFFFFFFu);
  EXPECT_EQ(img.pixel(30, 45), 0xFFFFFFFFu);
}

TEST_F(ShowReader, FullThumbnailListIsReportedOnce) {
  ShowDesc d;
  d.thumbnailSize = 255;
  // Capacity is the pixel budget divided by the bytes of one 255x255 image at 4 bytes per pixel.
  const int capacity = int(ThumbnailList::kPixelBudgetBytes / (255 * 255 * 4));
  SlideDesc s;
  s.thumbnail = MakeBmp(1, 1, 0x00FF00);
  d.slides.assign(size_t(capacity) + 3, s);
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  EXPECT_EQ(thumbnails.Count(), capacity);
  EXPECT_EQ(show->SlideAt(capacity - 1)->ThumbnailIndex, capacity - 1);
  // Slides past capacity get -1, and the sink receives one message for all of them.
  EXPECT_EQ(show->SlideAt(capacity)->ThumbnailIndex, -1);
  EXPECT_EQ(show->SlideAt(capacity + 2)->ThumbnailIndex, -1);
  ASSERT_EQ(messages.entries.size(), 1u);
  EXPECT_EQ(messages.entries[0].caption, "Thumbnail Capacity Exceeded");
  EXPECT_EQ(messages.entries[0].text,
            "The thumbnail image capacity has been exceeded. Remaining thumbnails will be blank.");
}

TEST_F(ShowReader, SpacersGetTheDefaultTransitionUnlessTheyZoom) {
  ShowDesc d;
  SlideDesc spacer, zoomer;
  spacer.spacer = 1;
  spacer.transition.number = 12;
  zoomer.spacer = 1;
  zoomer.transition.number = 170;
  d.slides = {spacer, zoomer};
  auto show = OpenDesc(d);
  ASSERT_TRUE(opened);
  // A spacer that is not displayable has its transition 12 replaced by the default row 55, while
  // one with row 170 keeps it and counts as displayable.
  EXPECT_FALSE(show->SlideAt(0)->Displayable());
  EXPECT_EQ(show->SlideAt(0)->Transition.TransitionNumber, 55);
  EXPECT_TRUE(show->SlideAt(1)->Displayable());
  EXPECT_EQ(show->SlideAt(1)->Transition.TransitionNumber, 170);
}

}  // namespace
}  // namespace vistrola::test
