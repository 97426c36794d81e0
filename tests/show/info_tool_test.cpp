// vistrola-tool info is a stable interface: key order, value conventions and
// exit statuses are fixed.
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <gtest/gtest.h>

#include "show_test_util.h"

namespace vistrola::test {
namespace {

// Status stays -1 when the tool never finishes.
struct ToolRun {
  int status = -1;
  std::string out, err;
};

// Prefixes the info subcommand, waits up to 60 seconds, and keeps stdout and stderr apart so a
// test can require one of them to be empty.
ToolRun RunInfo(const QStringList &args) {
  QProcess p;
  p.start(QStringLiteral(VISTROLA_BIN_DIR "/vistrola-tool"), QStringList{"info"} + args);
  ToolRun r;
  // On a timeout the run is recorded as a test failure and an empty result with status -1 is
  // returned.
  if (!p.waitForFinished(60000)) {
    ADD_FAILURE() << "vistrola-tool did not run: " << p.errorString().toStdString();
    return r;
  }
  r.status = p.exitCode();
  r.out = p.readAllStandardOutput().toStdString();
  r.err = p.readAllStandardError().toStdString();
  return r;
}

// Keys must appear in this order, each after the one before.
void ExpectKeyOrder(const std::string &json, size_t from, const std::vector<std::string> &keys) {
  size_t at = from;
  for (const std::string &k : keys) {
    // Each search starts where the previous key was found, so a key that appears only before its
    // predecessor fails. Matching the closing quote and colon skips the same word inside a string
    // value.
    size_t next = json.find("\"" + k + "\":", at);
    ASSERT_NE(next, std::string::npos) << "key " << k << " missing or out of order";
    at = next;
  }
}

// ShowFileTest supplies the Write, WriteShow, WriteBytes and PathOf helpers used below.
class InfoTool : public ShowFileTest {};

TEST_F(InfoTool, PrintsTheShowInContractOrder) {
  ShowDesc d;
  d.signature = "Vistrola 8.4";
  d.styleSheet.background.texture = "C:\\Caf\xE9.jpg";
  SlideDesc s;
  s.folder = "C:\\Pics\\";
  s.name = "One.JPG";
  s.borderColor = 0x80000005u;
  // At --dpi 120, 1500 twips is 1500 * 120 / 1440 = 125 pixels, which is what the JSON reports.
  s.pictureWidth = 1500;  // twips
  CaptionDesc c;
  c.lines = {"Line \"one\"", "two"};
  s.captions = {c};
  s.thumbnail = MakeBmp(4, 4, 0x123456);
  d.slides = {s};
  ToolRun r = RunInfo({QString::fromStdString(Write(d)), "--screen", "800x600", "--dpi", "120"});
  ASSERT_EQ(r.status, 0) << r.err;

  ExpectKeyOrder(r.out, 0,
                 {"Signature", "Features", "LoopShow", "Packaged", "KeepCursorVisible", "ThumbnailSize",
                  "DesignWidth", "DesignHeight", "ScreenWidth", "ScreenHeight", "FilePathPart",
                  "FileNamePart", "StyleSheet", "Background", "Transition", "DefaultCaption",
                  "DefaultDuration", "DefaultAdditionalTime", "ShowCaption1", "ShowCaption2",
                  "ShowCaption3", "RandomTransitions", "DefaultBorderWidth", "DefaultBorderColor",
                  "Slides"});
  // Slide keys are searched from the Slides key onward, so names the style sheet also uses, such
  // as Background and Transition, match the slide's own entries.
  const size_t slide = r.out.find("\"Slides\":");
  ExpectKeyOrder(r.out, slide,
                 {"FileName", "FilePathPart", "FileNamePart", "Center", "Animate", "Overlay", "Spacer",
                  "ZoomToPicture", "Displayable", "Duration", "Additional_Time", "Rotation",
                  "Style_Sheet_Options", "PictureLeft", "PictureTop", "PictureWidth", "PictureHeight",
                  "Captions", "Top", "Left", "Width", "FontName", "FontSize", "FontColor", "FontStyle",
                  "BackColor", "Transparent", "CaptionBorderWidth", "CaptionBorderColor", "Lines",
                  "Alignment", "HorzPlacement", "VertPlacement", "FontFlags", "CaptionOptions", "Visible",
                  "SingleLine", "ZoomToCaption", "Background", "Color", "Brush_Style", "Texture",
                  "Use_Texture", "Texture_Tiled", "Transition", "TransitionNumber", "Milliseconds",
                  "Pass2DistributedTime", "Pass2Reversed", "Pass2SolidColor", "Pass2UseSolidColor",
                  "PassSetting", "BlockHeight", "BlockWidth", "Puzzle", "Reversed", "Direction",
                  "ElasticDst", "ElasticSrc", "BandWidth", "Dual", "Smoothing", "Unroll", "ThreeD",
                  "SlideOut", "TransitionType", "ForeSound", "Kind", "Play_Sound", "FileName",
                  "FadeOption", "FadeTime", "Volume", "Loop", "StartPoint", "StopPoint", "BackSound",
                  "Schedule", "StartDate", "EndDate", "DlyStartTime", "DlyEndTime", "DayMask",
                  "ThumbnailIndex", "CropRect", "ZoomRect", "BorderWidth", "BorderColor", "ZoomTarget",
                  "ZoomPoint"});

  QJsonParseError err;
  QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(r.out), &err);
  // The whole output must parse as one JSON document.
  ASSERT_EQ(err.error, QJsonParseError::NoError) << err.errorString().toStdString();
  QJsonObject top = doc.object();
  EXPECT_EQ(top["Features"].toInt(), 4095);
  EXPECT_EQ(top["ScreenWidth"].toInt(), 800);
  EXPECT_EQ(top["DesignWidth"].toInt(), 1920);
  EXPECT_EQ(top["FileNamePart"].toString(), "show.bld");
  const QJsonObject ss = top["StyleSheet"].toObject();
  EXPECT_EQ(ss["Background"].toObject()["Texture"].toString(), QString::fromUtf8("C:\\Café.jpg"));
  EXPECT_EQ(ss["RandomTransitions"].toArray().size(), 170);
  const QJsonObject s0 = top["Slides"].toArray()[0].toObject();
  EXPECT_EQ(s0["FileName"].toString(), "C:\\Pics\\One.JPG");
  // The name part is lower-cased while FileName keeps the stored case.
  EXPECT_EQ(s0["FileNamePart"].toString(), "one.jpg");
  EXPECT_EQ(s0["BorderColor"].toDouble(), 2147483653.0);
  EXPECT_EQ(s0["PictureWidth"].toInt(), 125);
  // The slide had a thumbnail, so it took the first slot in the list.
  EXPECT_EQ(s0["ThumbnailIndex"].toInt(), 0);
  const QJsonObject caption = s0["Captions"].toArray()[0].toObject();
  EXPECT_EQ(caption["Lines"].toArray()[0].toString(), "Line \"one\"");
  EXPECT_EQ(s0["Transition"].toObject()["TransitionType"].toInt(), 5);
  EXPECT_EQ(s0["Schedule"].toObject()["StartDate"].toDouble(), 367.0);
  EXPECT_EQ(s0["ZoomTarget"].toInt(), -1);
  EXPECT_EQ(s0["Displayable"].toBool(), true);
  EXPECT_EQ(s0["ZoomPoint"].toArray().size(), 2);
}

TEST_F(InfoTool, ExitStatusesForBadInput) {
  ShowDesc d;
  d.slides = {SlideDesc{}};
  std::vector<uint8_t> good = WriteShow(d);

  std::vector<uint8_t> refused = good;
  // Changes one byte of the signature field at the start of the file, which the reader refuses.
  refused[1] = 'v';
  std::vector<uint8_t> malformed = good;
  // After cutting into the slide's strings, this appends a string marker, a type byte and the
  // length 0x7FFFFFFF in little-endian order, far more than the file holds.
  malformed.resize(good.size() - 60);  // inside the slide's strings
  malformed.push_back(0x01);
  malformed.push_back(0x0C);
  malformed.insert(malformed.end(), {0xFF, 0xFF, 0xFF, 0x7F});
  std::vector<uint8_t> shortRead = good;
  // Cutting 3 bytes only shortens the last fixed fields, which the reader tolerates, so the tool
  // still succeeds.
  shortRead.resize(good.size() - 3);

  const std::string missing = PathOf("missing.bld");
  struct Case {
    std::string path;
    int status;
    std::string message;
  };
  const Case cases[] = {
      {missing, 2, "Slide Show file " + missing + " cannot be found."},
      {WriteBytes(refused, "r.bld"), 3, "is not a slide show file or is from a later version of Vistrola"},
      {WriteBytes(malformed, "m.bld"), 4, "Stream read error"},
      {WriteBytes(shortRead, "s.bld"), 0, ""},
  };
  for (const Case &c : cases) {
    ToolRun r = RunInfo({QString::fromStdString(c.path)});
    EXPECT_EQ(r.status, c.status) << c.path << ": " << r.err;
    // A failing run prints nothing on stdout and names the reason on stderr.
    if (c.status != 0) {
      EXPECT_TRUE(r.out.empty()) << c.path;
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.out.find("\"Slides\""), std::string::npos);
    }
  }
  // A --screen value without a height is an argument error with status 1, reported before the
  // missing file could give status 2.
  EXPECT_EQ(RunInfo({QString::fromStdString(missing), "--screen", "800"}).status, 1);
}

}  // namespace
}  // namespace vistrola::test
