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
    p.start("ffmpeg", QStringList{"-v", "error", "-y", "-f", "lavfi"} + input + codec + QStringList{dir.filePath(name)});
    return p.waitForFinished(60000) && p.exitCode() == 0;
  }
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
  const QRgb c = picture.pixel(16, 12);
  EXPECT_GT(qRed(c), 230);
  EXPECT_LT(qGreen(c), 30);
  EXPECT_TRUE(LastPictureError().empty());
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
  if (!Make("sound.avi", {"-i", "sine=d=0.2"}, {"-c:a", "pcm_s16le"})) GTEST_SKIP() << "ffmpeg not available";
  Bitmap picture;
  EXPECT_EQ(DecodePicture(QByteArray(), dir.filePath("sound.avi").toStdString(), picture), kPictureLoaded);
  EXPECT_TRUE(IsBluePlaceholder(picture));
  EXPECT_EQ(LastPictureError(), "Audio file--unsupported");
}

}  // namespace
}  // namespace vistrola
