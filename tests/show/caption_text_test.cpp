/*
 * Checks caption text handling. PrepareCaptionLines joins model lines into one paragraph and turns
 * each kPilcrow into CRLF. ReplaceCaptionFields expands fields between kOpen and kClose using a
 * slide, a slide number and a fixed clock. FormatDateTime formats day counts, and EncodeDateTime
 * and DecodeDateTime convert to and from them. The fixture writes a real file in a temporary
 * directory so the file-name fields can read its spelling on disk.
 */
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "show/caption_text.h"
#include "show/date_format.h"
#include "show/slide.h"

namespace vistrola {
namespace {

const std::string kPilcrow = "\xB6", kOpen = "\xAB", kClose = "\xBB";
// Field wraps a key between the two delimiter bytes, the way fields appear in caption text.
std::string Field(const std::string &key) { return kOpen + key + kClose; }

TEST(CaptionText, LinesFlowIntoOneParagraphAndPilcrowsBreak) {
  struct Case {
    std::vector<std::string> lines;
    std::string expected;
  } cases[] = {
      {{"Hello", "world"}, "Hello world"},
      {{"Hello ", "world"}, "Hello world"},
      {{"Hello" + kPilcrow + "world"}, "Hello\r\nworld"},
      {{"Hello " + kPilcrow + " world  "}, "Hello\r\nworld"},
      {{"a" + kPilcrow + kPilcrow + "b"}, "a\r\n\r\nb"},
      {{"trailing\t \x01"}, "trailing"},
      {{}, ""},
      {{"", ""}, ""},
  };
  for (const Case &c : cases) EXPECT_EQ(PrepareCaptionLines(c.lines), c.expected) << c.expected;
}

class CaptionFieldsTest : public ::testing::Test {
 protected:
  CaptionFieldsTest() : slide(nullptr, 800), clock(EncodeDateTime(2024, 3, 5, 14, 7, 9)) {
    // The file is written as Holiday.JPG while the slide names it in lower case. So the f and e
    // fields must return the disk spelling.
    QFile f(dir.path() + "/Holiday.JPG");
    f.open(QIODevice::WriteOnly);
    f.write("x");
    f.close();
    // The model keeps names in lower case; the disk spells them its own way.
    slide.FileName = dir.path().toStdString() + "/holiday.jpg";
    slide.Number = 3;
  }
  std::string Replace(const std::string &text) { return ReplaceCaptionFields(text, slide.Number, &slide, clock); }
  QTemporaryDir dir;
  TSlide slide;
  FixedClock clock;
};

TEST_F(CaptionFieldsTest, SlideAndFileFields) {
  EXPECT_EQ(Replace("Slide " + Field("s")), "Slide 3");
  EXPECT_EQ(Replace(Field("S") + "/" + Field("s")), "3/3");
  EXPECT_EQ(Replace(Field("f")), "Holiday");
  EXPECT_EQ(Replace(Field("F")), Replace(Field("f")));
  EXPECT_EQ(Replace(Field("e")), "JPG");
  EXPECT_EQ(Replace(Field("p")), slide.FilePathPart());
  slide.FileName = dir.path().toStdString() + "/absent.jpg";
  // For a file that does not exist, both the name and extension fields expand to nothing.
  EXPECT_EQ(Replace("[" + Field("f") + "][" + Field("e") + "]"), "[][]");
  // With no slide, the file fields expand to nothing and s uses the number passed in, 9.
  EXPECT_EQ(ReplaceCaptionFields(Field("f") + Field("s"), 9, nullptr, clock), "9");
}

TEST_F(CaptionFieldsTest, DateFieldsAndBrokenFields) {
  EXPECT_EQ(Replace("Today " + Field("dd.mm.yyyy")), "Today 05.03.2024");
  // An empty key gives the same date and time text as the "c" format.
  EXPECT_EQ(Replace(Field("")), "3/5/2024 2:07:09 PM");
  // An unclosed kOpen is left as plain text rather than swallowing the rest.
  EXPECT_EQ(Replace("a " + Field("s") + " b " + kOpen + "s"), "a 3 b " + kOpen + "s");
  // A value that itself opens a field cannot make replacement run for ever.
  EXPECT_EQ(Replace(Field("'" + kOpen + "'")), kOpen);
}

TEST(DateFormat, WindowsStyleFormats) {
  // 45 ms is what the zzz format prints as "045".
  const double afternoon = EncodeDateTime(2024, 3, 5, 14, 7, 9, 45);  // a Tuesday
  const double morning = EncodeDateTime(1999, 12, 31, 0, 5, 0);      // a Friday
  struct Case {
    const char *format;
    double when;
    const char *expected;
  } cases[] = {
      {"dd.mm.yyyy", afternoon, "05.03.2024"},
      {"d/m/yy", afternoon, "5/3/24"},
      {"dddd, d mmmm yyyy", afternoon, "Tuesday, 5 March 2024"},
      {"ddd mmm", afternoon, "Tue Mar"},
      {"hh:nn", afternoon, "14:07"},
      {"hh:mm:ss", afternoon, "14:07:09"},
      {"h:nn am/pm", afternoon, "2:07 pm"},
      {"h:nn AM/PM", morning, "12:05 AM"},
      {"hh a/p", afternoon, "02 p"},
      {"h ampm", morning, "12 AM"},
      {"zzz", afternoon, "045"},
      {"c", afternoon, "3/5/2024 2:07:09 PM"},
      {"c", EncodeDateTime(2024, 3, 5), "3/5/2024"},
      {"ddddd", afternoon, "3/5/2024"},
      {"dddddd", morning, "Friday, December 31, 1999"},
      {"t", afternoon, "2:07 PM"},
      {"tt", morning, "12:05:00 AM"},
      {"'day' d \"of\" mmmm", afternoon, "day 5 of March"},
      {"yyyy-mm-dd", morning, "1999-12-31"},
      {"", morning, "12/31/1999 12:05:00 AM"},
  };
  for (const Case &c : cases) EXPECT_EQ(FormatDateTime(c.format, c.when), c.expected) << c.format;
}

TEST(DateFormat, DayCountsRoundTrip) {
  // Day 0 is 1899-12-30, so noon on 1900-01-01 is two days and a half: 2.5.
  EXPECT_DOUBLE_EQ(EncodeDateTime(1899, 12, 30), 0.0);
  EXPECT_DOUBLE_EQ(EncodeDateTime(1900, 1, 1, 12), 2.5);
  const DateTimeParts p = DecodeDateTime(EncodeDateTime(2026, 12, 12, 23, 59, 59, 999));
  EXPECT_EQ(p.year, 2026);
  EXPECT_EQ(p.month, 12);
  EXPECT_EQ(p.day, 12);
  EXPECT_EQ(p.hour, 23);
  EXPECT_EQ(p.minute, 59);
  EXPECT_EQ(p.second, 59);
  EXPECT_EQ(p.msec, 999);
  EXPECT_EQ(p.dayOfWeek, 7);  // Saturday
  // Damaged day counts are clamped, never undefined.
  EXPECT_EQ(DecodeDateTime(1e300).year, 9999);
  EXPECT_EQ(DecodeDateTime(-1e300).year, 1);
  // NaN decodes to year 1899, the year of day 0.
  EXPECT_EQ(DecodeDateTime(std::nan("")).year, 1899);
}

}  // namespace
}  // namespace vistrola
