/*
 * Tests that TImageLoadThread turns a slide's SlideFiles into the picture's bytes. Plain files
 * come through unchanged, and scrambled files come back as their original bytes. Videos and empty
 * slides yield nothing, and unreadable files yield result 1. When an ArchiveFetch is given, only
 * files missing from disk are asked for, and the picture is then read from its base directory.
 * Each test builds the thread, calls Wait() for the result code and then TakeOutput() for the
 * bytes.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <stdexcept>

#include "media/image_load_thread.h"
#include "media/picture_loading.h"

namespace vistrola {
namespace {

class ImageLoadThreadTest : public ::testing::Test {
 protected:
  std::string Path(const std::string &name) const { return dir_.path().toStdString() + "/" + name; }
  // ASSERT_TRUE in a void helper returns only from the helper, so a failed open leaves the calling
  // test running.
  void WriteFile(const std::string &path, const QByteArray &bytes) {
    QFile f(QString::fromStdString(path));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Deterministic, non-repeating bytes for the first 256 values, so a misplaced byte changes the
  // comparison; Content(3) is 3, 10, 17.
  static QByteArray Content(int n) {
    QByteArray b;
    for (int i = 0; i < n; ++i) b.append(char(i * 7 + 3));
    return b;
  }
  QTemporaryDir dir_;
};

TEST_F(ImageLoadThreadTest, PlainAndScrambledPicturesArriveAsTheirOwnBytes) {
  const QByteArray own = Content(1000);
  WriteFile(Path("plain.jpg"), own);
  QByteArray scrambled(ScrambleMarker, kScrambleMarkerLength);
  // The scrambled form is the marker, then the first kScrambledHeadLength bytes in reverse order,
  // then the rest unchanged.
  for (int i = kScrambledHeadLength - 1; i >= 0; --i) scrambled.append(own[i]);
  scrambled.append(own.mid(kScrambledHeadLength));
  // 1000 content bytes plus the marker: the reversal keeps the length, so the marker here is 14
  // bytes.
  ASSERT_EQ(scrambled.size(), 1014);
  WriteFile(Path("scrambled.jpg"), scrambled);
  for (const char *name : {"plain.jpg", "scrambled.jpg"}) {
    SlideFiles f;
    f.picture = Path(name);
    f.pictureNamePart = name;
    // Without an ArchiveFetch, only what is on disk can be read.
    TImageLoadThread t(f, nullptr);
    EXPECT_EQ(t.Wait(), 0);
    EXPECT_EQ(t.TakeOutput(), own) << name;
  }
}

TEST_F(ImageLoadThreadTest, NothingToReadOrAFailedRead) {
  struct Case {
    const char *picture;
    int result;
  } cases[] = {
      {"", 0},             // no picture
      {"clip.avi", 0},     // video: the composer opens it itself
      {"missing.png", 1},  // neither on disk nor fetched
      {"short.png", 1},    // shorter than the scramble marker
  };
  // 13 bytes is one short of the 14-byte marker.
  WriteFile(Path("short.png"), Content(13));
  WriteFile(Path("clip.avi"), Content(100));
  for (const Case &c : cases) {
    SlideFiles f;
    if (*c.picture) f.picture = Path(c.picture), f.pictureNamePart = c.picture;
    TImageLoadThread t(f, nullptr);
    EXPECT_EQ(t.Wait(), c.result) << c.picture;
    // Output is only checked for the successful cases.
    if (c.result == 0) {
      EXPECT_TRUE(t.TakeOutput().isEmpty()) << c.picture;
    }
  }
}

TEST_F(ImageLoadThreadTest, FetchesOnlyWhatIsMissingAndReadsFromTheExtractionFolder) {
  const std::string base = Path("extract");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(base)));
  WriteFile(Path("present.wav"), Content(20));
  std::vector<std::string> asked;
  ArchiveFetch fetch;
  fetch.baseDirectory = base;
  // Only photo.jpg appears after extraction; paper.bmp and music.mp3 stay missing, yet Wait()
  // still reports 0.
  fetch.extract = [&](const std::vector<std::string> &names) {
    asked = names;
    for (const std::string &n : names)
      if (n == "photo.jpg") WriteFile(base + "/" + n, Content(300));
  };
  SlideFiles f;
  f.picture = "C:\\Shows\\photo.jpg";  // as stored: not on this disk
  f.pictureNamePart = "photo.jpg";
  f.useTexture = true;
  // The spaces and the Windows folder are stripped: only "paper.bmp" reaches extract.
  f.texture = "  C:\\Shows\\paper.bmp ";
  // This sound already exists on disk, so it is left out of the request.
  f.fore = {true, Path("present.wav"), "present.wav"};
  f.back = {true, "C:\\Shows\\music.mp3", "music.mp3"};
  TImageLoadThread t(f, &fetch);
  EXPECT_EQ(t.Wait(), 0);
  // Requested in the order picture, texture, background sound.
  EXPECT_EQ(asked, (std::vector<std::string>{"photo.jpg", "paper.bmp", "music.mp3"}));
  EXPECT_EQ(t.TakeOutput(), Content(300));
}

TEST_F(ImageLoadThreadTest, AFailingExtractionLeavesTheSlideWithoutPicture) {
  ArchiveFetch fetch;
  fetch.baseDirectory = Path("x");
  // Unlike missing.png without a fetch, which gives 1, a throwing extract is absorbed: result 0
  // and no bytes.
  fetch.extract = [](const std::vector<std::string> &) { throw std::runtime_error("damaged archive"); };
  SlideFiles f;
  f.picture = Path("gone.jpg");
  f.pictureNamePart = "gone.jpg";
  TImageLoadThread t(f, &fetch);
  EXPECT_EQ(t.Wait(), 0);
  EXPECT_TRUE(t.TakeOutput().isEmpty());
}

}  // namespace
}  // namespace vistrola
