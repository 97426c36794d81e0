/*
 * Tests the slide-show model. TSchedule decides whether a show is active from day numbers with a
 * fractional time of day, a day mask and a start/end moment. TSlide is tested for copying, style
 * sheets and file-name parts, along with default show file names and the shared thumbnail list.
 * SlideModel builds one TSlideShow lazily on a 1024×768 screen over the fixture's thumbnail list
 * and appends slides to it, which lets slides find their predecessor and be numbered.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "show_test_util.h"

namespace vistrola::test {
namespace {

// 2024-01-01 was a Monday.
constexpr double kMonday = 45292.0;
// Turns a day number plus hours and minutes into the fractional day value the schedule compares.
// For example, At(0, 6, 0) = 0 + 360/1440 = 0.25.
double At(double day, int h, int m) { return day + (h * 60 + m) / 1440.0; }

TEST(Schedule, DailyWindows) {
  struct Case {
    int fromH, fromM, toH, toM;
    int nowH, nowM;
    bool active;
  };
  // A window whose start is later than its end wraps past midnight, so 22–2 covers 23:30 and 1:00
  // but not 12:00. Both ends are inclusive: 22:00 and 17:00 are active, while 2:01 and 17:01 are
  // not.
  const Case cases[] = {
      {22, 0, 2, 0, 23, 30, true}, {22, 0, 2, 0, 1, 0, true},  {22, 0, 2, 0, 12, 0, false},
      {22, 0, 2, 0, 22, 0, true},  {22, 0, 2, 0, 2, 1, false}, {9, 0, 17, 0, 9, 0, true},
      {9, 0, 17, 0, 17, 0, true},  {9, 0, 17, 0, 8, 59, false}, {9, 0, 17, 0, 17, 1, false},
  };
  for (const Case &c : cases) {
    TSchedule s;
    // Only the time of day matters for daily windows, so the bounds sit on day 0 while the tested
    // moment falls on kMonday.
    s.DlyStartTime = At(0, c.fromH, c.fromM);
    s.DlyEndTime = At(0, c.toH, c.toM);
    EXPECT_EQ(s.IsActiveNow(At(kMonday, c.nowH, c.nowM)), c.active)
        << c.fromH << "-" << c.toH << " at " << c.nowH << ":" << c.nowM;
  }
}

TEST(Schedule, DaysAndDateRange) {
  TSchedule s;
  // A default schedule is active on all seven days.
  for (int d = 0; d < 7; ++d) EXPECT_TRUE(s.IsActiveNow(At(kMonday + d, 12, 0)));
  s.DayMask = 0;
  for (int d = 0; d < 7; ++d) EXPECT_FALSE(s.IsActiveNow(At(kMonday + d, 12, 0)));
  s.DayMask = 1 << 1;  // Mondays only
  EXPECT_TRUE(s.IsActiveNow(At(kMonday, 12, 0)));
  EXPECT_FALSE(s.IsActiveNow(At(kMonday + 1, 12, 0)));
  // kMonday - 1 is the day before Monday, outside the mask.
  EXPECT_FALSE(s.IsActiveNow(At(kMonday - 1, 12, 0)));
  EXPECT_EQ(DayOfWeek(0.0), 6);  // 1899-12-30 was a Saturday
  // -1.5 gives 5, one before day 0's 6, so its day part is taken as -1 rather than floor's -2.
  EXPECT_EQ(DayOfWeek(-1.5), 5);

  // With all days allowed, only the date range decides. Both its moments are inclusive, one minute
  // beyond either is rejected, and NaN fails every comparison, so it is never active.
  s.DayMask = 127;
  s.StartMoment = At(kMonday, 10, 0);
  s.EndMoment = At(kMonday + 2, 10, 0);
  EXPECT_FALSE(s.IsActiveNow(At(kMonday, 9, 59)));
  EXPECT_TRUE(s.IsActiveNow(s.StartMoment));
  EXPECT_TRUE(s.IsActiveNow(s.EndMoment));
  EXPECT_FALSE(s.IsActiveNow(At(kMonday + 2, 10, 1)));
  EXPECT_FALSE(s.IsActiveNow(std::nan("")));
}

TEST(Schedule, DateAndTimeProperties) {
  TSchedule s;
  s.StartMoment = At(kMonday, 6, 0);
  // StartDate is the whole-day part of StartMoment and StartTime its fraction; six hours is 0.25
  // of a day.
  EXPECT_EQ(s.StartDate(), kMonday);
  EXPECT_DOUBLE_EQ(s.StartTime(), 0.25);
  // Setting the date keeps the stored time of day and drops the fraction passed in, so kMonday +
  // 3.9 becomes kMonday + 3 plus the kept 0.25. Setting the time then replaces only the fraction.
  s.SetStartDate(kMonday + 3.9);
  EXPECT_DOUBLE_EQ(s.StartMoment, kMonday + 3.25);
  s.SetStartTime(0.5);
  EXPECT_DOUBLE_EQ(s.StartMoment, kMonday + 3.5);
  EXPECT_EQ(TSchedule().StartMoment, 367.0);
  EXPECT_EQ(TSchedule().EndDate(), 2958465.0);
}

class SlideModel : public ShowFileTest {
 protected:
  // Built on first use. The 1024-pixel screen width is what makes a new caption 256 wide.
  TSlideShow &Show() {
    if (!show_) show_ = std::make_unique<TSlideShow>(ScreenInfo{1024, 768, 96}, messages, &thumbnails);
    return *show_;
  }
  TSlide *Add(const std::string &file) {
    auto s = std::make_unique<TSlide>(&Show());
    s->FileName = file;
    TSlide *raw = s.get();
    // Appending at SlideCount keeps slides in call order. The show takes ownership, so the
    // returned raw pointer is valid only while show_ lives.
    Show().AddSlide(std::move(s), Show().SlideCount());
    return raw;
  }
  std::unique_ptr<TSlideShow> show_;
};

TEST_F(SlideModel, FileNamePartsSplitOnEitherSeparator) {
  TSlide s(nullptr);
  // Mixes both separators with a non-ASCII letter. After conversion to ANSI, the path part ends at
  // the last separator of either kind and both parts read back lowercased. Setting one part keeps
  // the other part's original case.
  s.FileName = "C:\\Shows/Trip\\Ávila.JPG";
  s.FileName = Utf8ToAnsi(s.FileName);
  EXPECT_EQ(s.FilePathPart(), "c:\\shows/trip\\");
  EXPECT_EQ(AnsiToUtf8(s.FileNamePart()), "ávila.jpg");
  s.SetFilePathPart("/srv/show/");
  EXPECT_EQ(AnsiToUtf8(s.FileName), "/srv/show/Ávila.JPG");
  s.SetFileNamePart("b.png");
  EXPECT_EQ(s.FileName, "/srv/show/b.png");
}

TEST_F(SlideModel, SlideDefaults) {
  TSlide s(&Show());
  EXPECT_EQ(s.Center, 1);
  EXPECT_EQ(s.Duration, sdTimeElapsed);
  EXPECT_EQ(s.Additional_Time, 3000);
  EXPECT_EQ(s.ThumbnailIndex, -1);
  EXPECT_EQ(s.ZoomTarget, -1);
  EXPECT_EQ(s.ForeSound.Kind, 0);
  EXPECT_EQ(s.BackSound.Kind, 1);
  EXPECT_EQ(s.ForeSound.Volume, 255);
  EXPECT_EQ(s.NewCaption().Width, 256);  // a quarter of this screen
  EXPECT_TRUE(s.Captions.empty());
}

TEST_F(SlideModel, PredecessorFollowsTheSourceSlide) {
  std::vector<TSlide *> slides;
  for (int i = 0; i < 6; ++i) slides.push_back(Add("p" + std::to_string(i) + ".jpg"));
  // The first slide has none; otherwise the predecessor is the slide just before in show order.
  EXPECT_EQ(slides[0]->Predecessor(), nullptr);
  EXPECT_EQ(slides[3]->Predecessor(), slides[2]);

  TSlide copyOfFirst(&Show());
  // A slide filled by ApplyStyleSheet takes its predecessor from its source. Copying the first
  // slide gives null, and copying the fifth gives the fourth.
  copyOfFirst.ApplyStyleSheet(*slides[0], Show().StyleSheet, false);
  EXPECT_EQ(copyOfFirst.Predecessor(), nullptr);

  TSlide copyOfFifth(&Show());
  copyOfFifth.ApplyStyleSheet(*slides[4], Show().StyleSheet, false);
  EXPECT_EQ(copyOfFifth.SourceSlide, slides[4]);
  EXPECT_EQ(copyOfFifth.Predecessor(), slides[3]);
  // A copy of a copy still points at the stored slide.
  TSlide copyOfCopy(&Show());
  copyOfCopy.CopyFrom(copyOfFifth, false, true, false);
  EXPECT_EQ(copyOfCopy.SourceSlide, slides[4]);

  // A slide never added or copied has no source and so no predecessor.
  TSlide stray(&Show());
  EXPECT_EQ(stray.Predecessor(), nullptr);
  // SlideKey returns the stored file name at that index. NumberSlides counts from 1, so the sixth
  // slide gets 6.
  EXPECT_EQ(Show().SlideKey(2), "p2.jpg");
  Show().NumberSlides();
  EXPECT_EQ(slides[5]->Number, 6);
}

TEST_F(SlideModel, CopyFromAppearanceOnlyLeavesContent) {
  TSlide src(&Show());
  src.FileName = "a.jpg";
  src.PictureWidth = 99;
  src.Background.Color = 0x123456;
  src.Transition.TransitionNumber = 12;
  src.Duration = sdForeSoundSync;
  src.ZoomTarget = 40;
  src.ThumbnailIndex = 3;
  src.Captions.push_back(src.NewCaption());
  src.Captions[0].Lines = {"x"};
  src.Captions[0].Top32 = 777;
  src.ForeSound.FileName = "s.wav";

  TSlide full(&Show());
  // Content copy: file, picture size, caption text, sounds and thumbnail index come across. Each
  // caption's stored Top32 does not, and SourceSlide stays null.
  full.CopyFrom(src, true, false, false);
  EXPECT_EQ(full.FileName, "a.jpg");
  EXPECT_EQ(full.PictureWidth, 99);
  ASSERT_EQ(full.Captions.size(), 1u);
  EXPECT_EQ(full.Captions[0].Lines, src.Captions[0].Lines);
  EXPECT_NE(full.Captions[0].Top32, 777);  // the stored box stays behind
  EXPECT_EQ(full.ForeSound.FileName, "s.wav");
  EXPECT_EQ(full.ForeSound.Kind, 0);
  EXPECT_EQ(full.ThumbnailIndex, 3);
  EXPECT_EQ(full.SourceSlide, nullptr);

  TSlide look(&Show());
  look.FileName = "keep.jpg";
  look.Captions.push_back(look.NewCaption());
  // Appearance copy: the target's captions are cleared and its file name kept, while background,
  // transition, duration and zoom target come across. ThumbnailIndex stays at its default of -1.
  look.CopyFrom(src, false, false, true);
  EXPECT_EQ(look.FileName, "keep.jpg");
  EXPECT_TRUE(look.Captions.empty());
  EXPECT_EQ(look.Background.Color, 0x123456u);
  EXPECT_EQ(look.Transition.TransitionNumber, 12);
  EXPECT_EQ(look.Duration, sdForeSoundSync);
  EXPECT_EQ(look.ZoomTarget, 40);
  EXPECT_EQ(look.ThumbnailIndex, -1);
}

TEST_F(SlideModel, ApplyStyleSheetTakesTheNamedGroups) {
  TStyleSheet &sheet = Show().StyleSheet;
  sheet.Transition.TransitionNumber = 70;
  sheet.Background.Color = 0xAA;
  sheet.DefaultDuration = sdEnterPressed;
  sheet.DefaultAdditionalTime = 9000;
  sheet.DefaultBorderWidth = 6;
  sheet.DefaultCaption.FontName = "Arial";
  sheet.DefaultCaption.FontFlags = 5;
  sheet.DefaultCaption.Alignment = 1;
  sheet.DefaultCaption.BackColor = 0x77;
  sheet.DefaultCaption.CaptionBorderWidth = 3;

  TSlide src(&Show());
  src.Transition.TransitionNumber = 12;
  src.Background.Color = 0xBB;
  src.Duration = sdForeSoundEnded;
  src.BorderWidth = 1;
  TSlideCaption font = src.NewCaption(), frame = src.NewCaption();
  font.CaptionOptions = ssCaptionFont | ssCaptionJustification;
  frame.CaptionOptions = ssCaptionBorder | ssCaptionBackground;
  src.Captions = {font, frame};

  struct Case {
    uint8_t options;
    bool spacer;
  };
  // With no options the slide keeps its own settings. With all options the sheet's transition,
  // background, duration, additional time and border width win, except that a spacer keeps its own
  // transition.
  for (Case c : {Case{0, false}, Case{0xFF, false}, Case{0xFF, true}}) {
    src.Style_Sheet_Options = c.options;
    src.Spacer = c.spacer;
    TSlide t(&Show());
    t.ApplyStyleSheet(src, sheet, false);
    const bool all = c.options == 0xFF;
    EXPECT_EQ(t.Transition.TransitionNumber, all && !c.spacer ? 70 : 12);
    EXPECT_EQ(t.Background.Color, all ? 0xAAu : 0xBBu);
    EXPECT_EQ(t.Duration, all ? sdEnterPressed : sdForeSoundEnded);
    EXPECT_EQ(t.Additional_Time, all ? 9000 : 3000);
    EXPECT_EQ(t.BorderWidth, all ? 6 : 1);
    EXPECT_EQ(src.Style_Sheet_Options, c.options);  // the stored slide is untouched
    // Captions follow their own options, whatever the slide's say.
    ASSERT_EQ(t.Captions.size(), 2u);
    // Each caption takes only the groups named by its own CaptionOptions. The font caption gets
    // font and alignment but keeps the white back colour. The frame caption gets background and
    // border but keeps the default font and alignment.
    EXPECT_EQ(t.Captions[0].FontName, "Arial");
    EXPECT_EQ(t.Captions[0].FontFlags, 5);
    EXPECT_EQ(t.Captions[0].Alignment, 1);
    EXPECT_EQ(t.Captions[0].BackColor, 0xFFFFFFu);
    EXPECT_EQ(t.Captions[1].FontName, "Times New Roman");
    EXPECT_EQ(t.Captions[1].BackColor, 0x77u);
    EXPECT_EQ(t.Captions[1].CaptionBorderWidth, 3);
    EXPECT_EQ(t.Captions[1].Alignment, 0);
  }
}

TEST_F(SlideModel, ClipboardSlideThumbnailJoinsTheShow) {
  TClipBoardSlide clip(&Show());
  // The list stores images at its own size, so this 10×10 picture reaches pixel (59,59) once
  // added.
  clip.Thumbnail = Bitmap(10, 10, kBitmapFormat);
  clip.Thumbnail.fill(0xFF00FF00u);
  clip.ThumbnailIndex = 0;
  TSlide target(&Show());
  target.CopyFrom(clip, true, false, false);
  ASSERT_EQ(target.ThumbnailIndex, 0);
  EXPECT_EQ(thumbnails.Image(0).pixel(59, 59), 0xFF00FF00u);
  // An empty bitmap is refused with -1.
  EXPECT_EQ(Show().AddThumbnail(Bitmap()), -1);
}

TEST_F(SlideModel, DefaultNamesCountShowsNotFilledFromFiles) {
  // Trimming the fixed file part from DefaultFileName(0) leaves the folder, which index 7 must
  // share.
  std::string folder = TSlideShow::DefaultFileName(0);
  folder.resize(folder.size() - std::string("SlideShow0.sho").size());
  EXPECT_EQ(TSlideShow::DefaultFileName(7), folder + "SlideShow7.sho");
  EXPECT_NE(folder.find("/My Slide Shows/"), std::string::npos);

  // Each new show takes the next number. A show that goes on to Open a file leaves the count as it
  // was, so the next new show still gets base + 3.
  const int base = ShowsCreated();
  TSlideShow a(ScreenInfo{}, messages);
  TSlideShow b(ScreenInfo{}, messages);
  EXPECT_EQ(a.FileName, TSlideShow::DefaultFileName(base + 1));
  EXPECT_EQ(b.FileName, TSlideShow::DefaultFileName(base + 2));

  ShowDesc d;
  std::string path = Write(d);
  {
    TSlideShow filled(ScreenInfo{}, messages);
    ASSERT_TRUE(filled.Open(path));
  }
  TSlideShow c(ScreenInfo{}, messages);
  EXPECT_EQ(c.FileName, TSlideShow::DefaultFileName(base + 3));
}

TEST_F(SlideModel, ThumbnailListRebuildDropsEntriesNoSlideUses) {
  // A list that holds two images at most.
  ThumbnailList small(46341, 11585);
  ASSERT_EQ(small.Capacity(), 0);
  ThumbnailList two(16384, 8192);
  ASSERT_EQ(two.Capacity(), 2);
  TSlideShow show(ScreenInfo{}, messages, &two);
  two.SetSize(16384, 8192);
  Bitmap px(1, 1, kBitmapFormat);
  px.fill(0xFF0000FFu);
  auto slide = std::make_unique<TSlide>(&show);
  slide->ThumbnailIndex = int16_t(show.AddThumbnail(px));
  ASSERT_EQ(slide->ThumbnailIndex, 0);
  show.AddSlide(std::move(slide), 0);
  // When the list is full, adding rebuilds it and drops entries no slide refers to. Here the new
  // image reuses index 1, slide 0 keeps index 0, and no message is logged.
  ASSERT_EQ(show.AddThumbnail(px), 1);  // taken by no slide
  // Full: the unused entry goes, the new one takes its place.
  EXPECT_EQ(show.AddThumbnail(px), 1);
  EXPECT_EQ(show.SlideAt(0)->ThumbnailIndex, 0);
  EXPECT_TRUE(messages.entries.empty());
}

}  // namespace
}  // namespace vistrola::test
