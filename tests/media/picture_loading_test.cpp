#include "media/picture_loading.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

namespace vistrola {
namespace {

QByteArray Encode(const QImage &img, const char *format) {
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  EXPECT_TRUE(img.save(&buf, format));
  return bytes;
}

// A picture whose every pixel says where it is, so crops and flips show.
QImage Gradient(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x & 0xff, y & 0xff, (x * 7 + y) & 0xff));
  return img;
}

TEST(PictureExtension, RecognisesNamesAndBareExtensions) {
  struct Case {
    const char *name;
    bool known;
    int index;
  } cases[] = {
      {"photo.JPEG", true, 3}, {"photo.jpeg", true, 3}, {"photo.jpg", true, 3},  {"tiff", true, 29},
      {"x.tif", true, 29},     {".TIFF", true, 29},     {"clip.AVI", true, 30},  {"a.bw", true, 34},
      {"c:\\Shows\\Pic.Cel", true, 52},                 {"bmp", true, 0},        {"photo.jif", true, 4},
      {"setup.exe", false, 0}, {"saver.scr", false, 0}, {"x.dll", false, 0},     {"notes.txt", false, 0},
      {"noextension", false, 0}, {"", false, 0},
  };
  for (const Case &c : cases) {
    int index = -1;
    EXPECT_EQ(RecognisePictureExtension(c.name, &index), c.known) << c.name;
    if (c.known) EXPECT_EQ(index, c.index) << c.name;
  }
  EXPECT_STREQ(PictureExtensionTable[kVideoExtensionIndex], "avi");
}

TEST(DecodePicture, ContentDecidesBeforeExtension) {
  const QImage source = Gradient(40, 30);
  Bitmap picture;
  // A PNG named .jpg goes through the PNG family.
  ASSERT_EQ(DecodePicture(Encode(source, "PNG"), "photo.jpg", picture), kPictureLoaded) << LastPictureError();
  EXPECT_EQ(picture, source);
  EXPECT_EQ(picture.format(), kBitmapFormat);
  // A JPEG named .bmp reaches the bitmap reader, which refuses it.
  picture = Bitmap();
  EXPECT_EQ(DecodePicture(Encode(source, "JPG"), "photo.bmp", picture), kPictureFailed);
  EXPECT_FALSE(LastPictureError().empty());
  EXPECT_TRUE(picture.isNull());
}

TEST(DecodePicture, WindowsBitmapsNamedDibOrRleAreRead) {
  const QImage source = Gradient(17, 9);
  const QByteArray bmp = Encode(source, "BMP");
  for (const char *name : {"a.bmp", "a.dib", "a.rle"}) {
    Bitmap picture;
    ASSERT_EQ(DecodePicture(bmp, name, picture), kPictureLoaded) << name << LastPictureError();
    EXPECT_EQ(picture, source) << name;
  }
  // Clipboard layout: the info header without the file header in front.
  Bitmap picture;
  ASSERT_EQ(DecodePicture(bmp.mid(14), "clip.dib", picture), kPictureLoaded) << LastPictureError();
  EXPECT_EQ(picture, source);
}

TEST(DecodePicture, RefusalsAndUnknownContent) {
  struct Case {
    const char *name;
    QByteArray data;
    int code;
    bool empty_picture;  // else the earlier picture is kept
    std::string error;
  } cases[] = {
      {"photo.jif", Encode(Gradient(4, 4), "JPG"), kPictureFailed, true,
       "Vistrola does not recognize the format of photo.jif"},
      {"photo.jif", QByteArray(), kPictureFailed, false, "photo.jif"},
      {"anim.gif", QByteArray(200, 'x'), kPictureLoaded, true, ""},   // no family claims it: empty picture
      {"page.pcx", QByteArray(200, '\0'), kPictureLoaded, true, ""},
      {"cut.png", Encode(Gradient(30, 30), "PNG").left(60), kPictureFailed, false, "PNG"},
  };
  for (Case &c : cases) {
    // Refusals and decoder errors keep what the picture held; content nobody
    // claims leaves it empty.
    Bitmap picture = c.empty_picture && c.code == kPictureFailed ? Bitmap() : Gradient(3, 3);
    EXPECT_EQ(DecodePicture(c.data, c.name, picture), c.code) << c.name;
    EXPECT_EQ(picture.isNull(), c.empty_picture) << c.name;
    if (!c.empty_picture) {
      EXPECT_EQ(picture, Gradient(3, 3)) << c.name;
    }
    if (c.code == kPictureFailed) {
      EXPECT_NE(LastPictureError().find(c.error), std::string::npos) << LastPictureError();
    }
  }
  // Not a picture at all: code 0 and the picture untouched.
  Bitmap kept = Gradient(5, 5);
  EXPECT_EQ(DecodePicture(QByteArray("MZ"), "setup.exe", kept), kPictureNotRecognised);
  EXPECT_EQ(kept, Gradient(5, 5));
  EXPECT_TRUE(LastPictureError().empty());
}

TEST(LoadPicture, CropsToTheRectangle) {
  const QImage source = Gradient(200, 100);
  QByteArray png = Encode(source, "PNG");
  QBuffer stream(&png);
  stream.open(QIODevice::ReadOnly);
  Bitmap picture;
  std::string error;
  ASSERT_EQ(LoadPictureFromStream(stream, "p.png", picture, {10, 20, 110, 70}, &error), kPictureLoaded);
  ASSERT_EQ(picture.size(), QSize(100, 50));
  EXPECT_EQ(picture, source.copy(10, 20, 100, 50).convertToFormat(kBitmapFormat));
  stream.seek(0);
  ASSERT_EQ(LoadPictureFromStream(stream, "p.png", picture, {10, 20, 0, 70}, &error), kPictureLoaded);
  EXPECT_EQ(picture.size(), QSize(200, 100));  // Right 0: whole picture
}

TEST(LoadPicture, FromFileResolvesCaseAndReportsMissingFiles) {
  QTemporaryDir dir;
  const QImage source = Gradient(8, 8);
  QFile f(dir.filePath("Slide.PNG"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(Encode(source, "PNG"));
  f.close();
  Bitmap picture;
  std::string error;
  EXPECT_EQ(LoadPictureFromFile(dir.filePath("slide.png").toStdString(), picture, {}, &error), kPictureLoaded) << error;
  EXPECT_EQ(picture, source);
  EXPECT_EQ(LoadPictureFromFile(dir.filePath("gone.png").toStdString(), picture, {}, &error), kPictureFailed);
  EXPECT_NE(error.find("gone.png"), std::string::npos);
  EXPECT_EQ(error, LastPictureError());
}

// Headers that claim a huge picture in a few bytes fail before anything of that
// size is allocated (under AddressSanitizer such an allocation would abort).
TEST(DecodePicture, HugeDeclaredSizesFailCleanly) {
  auto le16 = [](QByteArray &b, int at, int v) { b[at] = char(v & 0xff), b[at + 1] = char(v >> 8); };
  auto le32 = [](QByteArray &b, int at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i)); };
  auto be32 = [](QByteArray &b, int at, uint32_t v) { for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (24 - 8 * i)); };
  std::vector<std::pair<const char *, QByteArray>> files;
  {  // PNG with a 100000 x 100000 IHDR
    QByteArray b = Encode(Gradient(2, 2), "PNG");
    be32(b, 16, 100000), be32(b, 20, 100000);
    be32(b, 29, uint32_t(crc32(0, reinterpret_cast<const Bytef *>(b.constData()) + 12, 17)));
    files.push_back({"huge.png", b.left(100)});
  }
  {  // Truevision 65535 x 65535, 24-bit, uncompressed
    QByteArray b(100, '\0');
    b[2] = 2, b[16] = 24;
    le16(b, 12, 65535), le16(b, 14, 65535);
    files.push_back({"huge.tga", b});
  }
  {  // Windows bitmap 100000 x 100000 (Qt's reader refuses it before allocating)
    QByteArray b(100, '\0');
    b[0] = 'B', b[1] = 'M';
    le32(b, 2, 100), le32(b, 10, 54), le32(b, 14, 40), le32(b, 18, 100000), le32(b, 22, 100000);
    le16(b, 26, 1), le16(b, 28, 24);
    files.push_back({"huge.bmp", b});
  }
  {  // Photoshop 100000 x 100000
    QByteArray b(100, '\0');
    b.replace(0, 4, "8BPS");
    b[5] = 1, b[13] = 3;
    be32(b, 14, 100000), be32(b, 18, 100000);
    b[23] = 8, b[25] = 3;
    files.push_back({"huge.psd", b});
  }
  {  // Photoshop 2 x 2 whose image resources claim 4 GB
    QByteArray b(100, '\0');
    b.replace(0, 4, "8BPS");
    b[5] = 1, b[13] = 3;
    be32(b, 14, 2), be32(b, 18, 2);
    b[23] = 8, b[25] = 3;
    be32(b, 26, 0), be32(b, 30, 0xffffffffu);
    files.push_back({"resources.psd", b});
  }
  {  // GIF screen 65535 x 65535 with one frame of the same size
    QByteArray b("GIF89a");
    b.append(QByteArray(94, '\0'));
    le16(b, 6, 65535), le16(b, 8, 65535);
    b[13] = ',';
    le16(b, 18, 65535), le16(b, 20, 65535);
    b[23] = 8;
    files.push_back({"huge.gif", b});
  }
  {  // Animator Pro cel 65535 x 65535
    QByteArray b(130, '\0');
    le32(b, 0, 130), le16(b, 4, 0xaf12), le16(b, 6, 1), le16(b, 8, 65535), le16(b, 10, 65535), le16(b, 12, 8);
    files.push_back({"huge.cel", b});
  }
  {  // JPEG: a real header with its size patched to 60000 x 60000
    QByteArray b = Encode(Gradient(16, 16), "JPG");
    const int sof = b.indexOf("\xff\xc0");
    ASSERT_GT(sof, 0);
    b[sof + 5] = char(0xea), b[sof + 6] = char(0x60), b[sof + 7] = char(0xea), b[sof + 8] = char(0x60);
    files.push_back({"huge.jpg", b});
  }
  files.push_back({"huge.ppm", QByteArray("P6\n100000 100000\n255\n").append(QByteArray(70, 'x'))});
  {  // SGI 65535 x 65535 x 3, verbatim
    QByteArray b(600, '\0');
    b[0] = 0x01, b[1] = char(0xda), b[3] = 1, b[5] = 3;
    b[6] = b[7] = b[8] = b[9] = char(0xff);
    b[11] = 3;
    files.push_back({"huge.sgi", b});
  }
  {  // ZSoft Paintbrush 65535 x 65535, 8 bits, 3 planes
    QByteArray b(200, '\0');
    b[0] = 0x0a, b[1] = 5, b[2] = 1, b[3] = 8;
    le16(b, 8, 65534), le16(b, 10, 65534), b[65] = 3, le16(b, 66, 65535);
    files.push_back({"huge.pcx", b});
  }
  {  // TIFF 100000 x 100000, one strip of 8-bit grey
    QByteArray b(100, '\0');
    b.replace(0, 4, QByteArray("II*\0", 4));
    le32(b, 4, 8);
    le16(b, 8, 4);
    auto entry = [&](int i, int tag, int type, uint32_t value) {
      const int at = 10 + 12 * i;
      le16(b, at, tag), le16(b, at + 2, type), le32(b, at + 4, 1), le32(b, at + 8, value);
    };
    entry(0, 256, 4, 100000), entry(1, 257, 4, 100000), entry(2, 273, 4, 90), entry(3, 279, 4, 10);
    files.push_back({"huge.tif", b});
  }
  {  // Paintshop Pro whose image attributes claim 100000 x 100000
    QByteArray b("Paint Shop Pro Image File\n\x1a");
    b.append(QByteArray(5, '\0'));
    b.append(QByteArray("\x03\0\0\0", 4));
    b.append(QByteArray("~BK\0\0\0", 6));
    QByteArray block(38, '\0');
    le32(block, 0, 100000), le32(block, 4, 100000), le16(block, 19, 24);
    QByteArray lengths(8, '\0');
    le32(lengths, 0, 38), le32(lengths, 4, 38);
    b.append(lengths).append(block);
    files.push_back({"huge.psp", b});
  }
  for (auto &[name, data] : files) {
    Bitmap picture;
    EXPECT_EQ(DecodePicture(data, name, picture), kPictureFailed) << name;
    EXPECT_FALSE(LastPictureError().empty()) << name;
    // The size check refused it, not some later step (the bitmap and PNG
    // libraries apply their own limits first).
    const std::string n = name;
    if (n.rfind("huge.", 0) == 0 && n != "huge.bmp" && n != "huge.png") {
      EXPECT_NE(LastPictureError().find("too large"), std::string::npos) << name << ": " << LastPictureError();
    }
    EXPECT_TRUE(picture.isNull()) << name;
  }
}

class ScrambledFile : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  std::string Write(const char *name, const QByteArray &bytes) {
    QFile f(dir.filePath(name));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName().toStdString();
  }
  static QByteArray Picture(int n) {
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i) b[i] = char((i * 37 + 11) & 0xff);
    return b;
  }
  static QByteArray Scramble(const QByteArray &plain) {
    QByteArray head = plain.left(kScrambledHeadLength);
    std::reverse(head.begin(), head.end());
    return QByteArray(ScrambleMarker, kScrambleMarkerLength) + head + plain.mid(kScrambledHeadLength);
  }
};

TEST_F(ScrambledFile, YieldsThePictureBytes) {
  const QByteArray plain = Picture(1000);
  const QByteArray scrambled = Scramble(plain);
  ASSERT_EQ(scrambled.size(), 1014);
  QByteArray out;
  ReadPictureBytes(Write("s.jpg", scrambled), out);
  EXPECT_EQ(out, plain);
  ReadPictureBytes(Write("p.jpg", plain), out);
  EXPECT_EQ(out, plain);  // a plain file is copied whole
  // A scrambled picture decodes like the plain one.
  const QByteArray png = Encode(Gradient(20, 10), "PNG");
  ReadPictureBytes(Write("s.png", Scramble(png)), out);
  Bitmap picture;
  EXPECT_EQ(DecodePicture(out, "s.png", picture), kPictureLoaded);
  EXPECT_EQ(picture, Gradient(20, 10));
}

TEST_F(ScrambledFile, ShortOrMissingFilesRaise) {
  QByteArray out;
  EXPECT_THROW(ReadPictureBytes(Write("short.jpg", Picture(13)), out), std::runtime_error);
  EXPECT_THROW(ReadPictureBytes(Write("cut.jpg", Scramble(Picture(1000)).left(30)), out), std::runtime_error);
  EXPECT_THROW(ReadPictureBytes(dir.filePath("none.jpg").toStdString(), out), std::runtime_error);
  ReadPictureBytes(Write("fourteen.jpg", Picture(14)), out);
  EXPECT_EQ(out, Picture(14));
}

}  // namespace
}  // namespace vistrola
