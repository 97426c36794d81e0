/*
 * Checks that a video file decodes to its first frame, and that each failure gives a 60 by 60 blue
 * placeholder plus a reason from LastPictureError. The fixture writes clips into its temporary
 * folder with ffmpeg's lavfi generator and skips a test when ffmpeg is absent. One test damages
 * the video chunks of a real AVI so the file opens but no frame decodes.
 */
#include "media/video_thumbnail.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "media/picture_loading.h"

namespace vistrola {
namespace {

class VideoThumbnail : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  // Makes a small file with the ffmpeg command; false when there is none.
  bool Make(const QString &name, const QStringList &input, const QStringList &codec) {
    if (QStandardPaths::findExecutable("ffmpeg").isEmpty()) return false;
    QProcess p;
    // "-f lavfi" makes the input a generated source (colour or sine); "-y" overwrites an earlier
    // file of the same name.
    p.start("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi"} + input + codec + QStringList{dir.filePath(name)});
    // A run longer than 60 seconds or a nonzero exit code also returns false, which callers report
    // as a skip.
    return p.waitForFinished(60000) && p.exitCode() == 0;
  }
  // Only the size and two opposite corners are checked.
  static bool IsBluePlaceholder(const Bitmap &b) {
    return b.size() == QSize(60, 60) && b.pixel(0, 0) == qRgb(0, 0, 255) && b.pixel(59, 59) == qRgb(0, 0, 255);
  }
};

TEST_F(VideoThumbnail, FirstFrameOfAnAvi) {
  if (!Make("clip.avi", {"-i", "color=c=red:s=32x24:d=1"}, {"-c:v", "mjpeg", "-q:v", "2"}))
    GTEST_SKIP() << "ffmpeg not available";
  Bitmap picture;
  EXPECT_EQ(DecodePicture(QByteArray(), dir.filePath("clip.avi").toStdString(), picture), kPictureLoaded);
  ASSERT_EQ(picture.size(), QSize(32, 24));
  // This is the centre of the 32 by 24 frame; MJPEG is lossy, so the test checks thresholds, not
  // exact red.
  const QRgb c = picture.pixel(16, 12);
  EXPECT_GT(qRed(c), 230);
  EXPECT_LT(qGreen(c), 30);
  EXPECT_TRUE(LastPictureError().empty());
}

// The file opens as a video but no frame decodes: an empty picture, code 1.
TEST_F(VideoThumbnail, UndecodableFirstFrameGivesAnEmptyPicture) {
  if (!Make("broken.avi", {"-i", "color=c=red:s=32x24:d=0.2"}, {"-c:v", "mjpeg"}))
    GTEST_SKIP() << "ffmpeg not available";
  QFile f(dir.filePath("broken.avi"));
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  QByteArray bytes = f.readAll();
  // Blank the payload of every video chunk ("00dc" id, 32-bit length, data).
  int blanked = 0;
  // The next search starts at at + 4, just past the matched id.
  for (int at = bytes.indexOf("00dc"); at >= 0; at = bytes.indexOf("00dc", at + 4)) {
    // This is the little-endian length after the id, built from its three low bytes only; for
    // example, bytes 10 02 00 give 0x0210 = 528.
    const int len = int(uchar(bytes[at + 4]) | uchar(bytes[at + 5]) << 8 | uchar(bytes[at + 6]) << 16);
    // This skips matches with no payload or a length that runs past the end of the file.
    if (len <= 0 || at + 8 + len > bytes.size()) continue;
    bytes.replace(at + 8, len, QByteArray(len, '\0'));
    ++blanked;
  }
  ASSERT_GT(blanked, 0);
  f.seek(0);
  f.write(bytes);
  f.close();
  // The picture starts non-null, so the test shows the call clears it.
  Bitmap picture = Bitmap(3, 3, kBitmapFormat);
  EXPECT_EQ(CreateVideoThumbnail(dir.filePath("broken.avi").toStdString(), picture), 1);
  EXPECT_TRUE(picture.isNull());
}

TEST_F(VideoThumbnail, FailuresGiveTheBluePlaceholderAndTheReason) {
  QFile text(dir.filePath("notes.avi"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("this is not a video file at all");
  text.close();
  struct Case {
    QString file;
    const char *reason;
  } cases[] = {
      {dir.filePath("missing.avi"), "Unable to open file to create thumbnail."},
      {dir.filePath("notes.avi"), "Unable to open file to create thumbnail."},
  };
  for (const Case &c : cases) {
    Bitmap picture;
    EXPECT_EQ(CreateVideoThumbnail(c.file.toStdString(), picture), 1);
    EXPECT_TRUE(IsBluePlaceholder(picture));
    EXPECT_EQ(LastPictureError(), c.reason);
  }
  // An audio-only AVI still returns kPictureLoaded, but its picture is the placeholder.
  if (!Make("sound.avi", {"-i", "sine=d=0.2"}, {"-c:a", "pcm_s16le"})) GTEST_SKIP() << "ffmpeg not available";
  Bitmap picture;
  EXPECT_EQ(DecodePicture(QByteArray(), dir.filePath("sound.avi").toStdString(), picture), kPictureLoaded);
  EXPECT_TRUE(IsBluePlaceholder(picture));
  EXPECT_EQ(LastPictureError(), "Audio file--unsupported");
}

}  // namespace
}  // namespace vistrola
