// The content tests decide which family reads a file whatever its name, so each
// must claim its own format and nothing else.
#include <QBuffer>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {

const std::filesystem::path kCorpus = VISTROLA_CORPUS_DIR;

// If the file cannot be opened, the stream reads nothing and the result is empty.
std::vector<uint8_t> ReadAll(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

TEST(ContentTest, FamiliesAreAskedInTheFixedOrder) {
  std::vector<std::string> names;
  for (const DecoderFamily &f : ContentFamilies()) names.push_back(f.name);
  const std::vector<std::string> expected = {
      "Truevision", "TIFF", "Encapsulated Postscript", "ZSoft Paintbrush", "Alias/Wavefront", "SGI",
      "Photoshop", "Portable map", "Autodesk", "Kodak Photo-CD", "CompuServe", "Dr. Halo",
      "Paintshop Pro", "Portable network graphic"};
  // Covers 14 families. A file that several content tests could accept is claimed by the first in
  // this list.
  EXPECT_EQ(names, expected);
}

// Every corpus file is claimed by its own family, and the formats read only by
// extension (bitmap, icon, metafile, JPEG) by none.
TEST(ContentTest, CorpusFilesAreClaimedByTheirOwnFamily) {
  // Skips rather than fails when the corpus directory has no manifest.
  if (!std::filesystem::exists(kCorpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << kCorpus;
  const std::map<std::string, std::string> family_of = {
      {"tga", "Truevision"}, {"tif", "TIFF"}, {"pcx", "ZSoft Paintbrush"}, {"rla", "Alias/Wavefront"},
      {"sgi", "SGI"}, {"psd", "Photoshop"}, {"ppm", "Portable map"}, {"cel", "Autodesk"},
      {"pcd", "Kodak Photo-CD"}, {"gif", "CompuServe"}, {"cut", "Dr. Halo"}, {"psp", "Paintshop Pro"},
      {"png", "Portable network graphic"}, {"bmp", ""}, {"ico", ""}, {"wmf", ""}, {"jpg", ""}};
  std::ifstream manifest(kCorpus / "MANIFEST.tsv");
  std::string line;
  // Discards the first manifest line, the header, before reading entries.
  std::getline(manifest, line);
  int checked = 0;
  while (std::getline(manifest, line)) {
    std::stringstream s(line);
    std::string path, format, w, h, expected;
    std::getline(s, path, '\t'), std::getline(s, format, '\t'), std::getline(s, w, '\t'), std::getline(s, h, '\t'),
        std::getline(s, expected, '\t');
    if (expected == "corrupt") continue;  // broken headers may fail any test
    std::vector<uint8_t> data = ReadAll(kCorpus / path);
    const DecoderFamily *f = FindContentFamily(data);
    // A null family is compared as an empty name, which is what the four extension-only formats
    // map to. A format missing from family_of makes at() throw std::out_of_range.
    EXPECT_EQ(f ? f->name : "", family_of.at(format)) << path;
    ++checked;
  }
  // More than 200 files must have been checked, so a truncated manifest cannot pass.
  EXPECT_GT(checked, 200);
}

TEST(ContentTest, ShortAndEmptyInputIsClaimedByNone) {
  // Zero-filled buffers of 0, 1, 3 and 17 bytes must all come back unclaimed.
  for (size_t n : {0u, 1u, 3u, 17u}) {
    std::vector<uint8_t> zeros(n, 0);
    EXPECT_EQ(FindContentFamily(zeros), nullptr) << n;
  }
}

// Creates a gradient that changes across both axes at quality 90, so the scaled and full decodes
// can be compared by colour at one place.
QByteArray Jpeg(int w, int h) {
  QImage img(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) img.setPixel(x, y, qRgb(x * 255 / w, y * 255 / h, 128));
  QByteArray bytes;
  QBuffer buf(&bytes);
  buf.open(QIODevice::WriteOnly);
  img.save(&buf, "JPG", 90);
  return bytes;
}

// 800×600 scales to 100×75 at 1/8, 200×150 at 2/8 and 400×300 at 4/8. A 390-wide box rules out
// 2/8, whose 200 width is too narrow. The 700×600 box rules out 4/8, whose 300 height is too
// short. A box that is too large or empty gives the full size.
TEST(Jpeg, ScaledDecodeTakesTheSmallestScaleCoveringTheBox) {
  const QByteArray jpg = Jpeg(800, 600);
  const Bytes data(reinterpret_cast<const uint8_t *>(jpg.constData()), size_t(jpg.size()));
  struct Case {
    QSize box, expected;
  } cases[] = {
      {QSize(100, 75), QSize(100, 75)},   // 1/8
      {QSize(101, 75), QSize(200, 150)},  // 2/8: 1/8 would be too narrow
      {QSize(390, 10), QSize(400, 300)},  // 4/8
      {QSize(700, 600), QSize(800, 600)}, // full
      {QSize(2000, 2000), QSize(800, 600)},
      {QSize(), QSize(800, 600)},
  };
  for (const Case &c : cases) {
    QSize full;
    // full receives the undecimated size whatever box is asked for.
    Bitmap img = DecodeJpegScaled(data, c.box, &full);
    EXPECT_EQ(img.size(), c.expected) << c.box.width() << "x" << c.box.height();
    EXPECT_EQ(full, QSize(800, 600));
    EXPECT_EQ(img.format(), kBitmapFormat);
  }
  // The scaled picture is the same picture: its centre colour matches the full one.
  Bitmap small = DecodeJpegScaled(data, QSize(100, 75)), whole = DecodeJpeg(data);
  // Pixel (50,37) at 1/8 sits at about (400,296) in the full picture, close enough to (400,300)
  // for a tolerance of 6.
  const QRgb a = small.pixel(50, 37), b = whole.pixel(400, 300);
  EXPECT_NEAR(qRed(a), qRed(b), 6);
  EXPECT_NEAR(qGreen(a), qGreen(b), 6);
}

TEST(Jpeg, BrokenDataGivesTheLibraryErrorNumber) {
  const QByteArray jpg = Jpeg(64, 64);
  // Keeps the two-byte JPEG start-of-image marker and follows it with 40 bytes of 0x11.
  QByteArray broken = jpg.left(2) + QByteArray(40, '\x11');
  const Bytes data(reinterpret_cast<const uint8_t *>(broken.constData()), size_t(broken.size()));
  try {
    DecodeJpeg(data);
    FAIL() << "decoded garbage";
  } catch (const DecodeError &e) {
    // rfind with position 0 returns 0 only when the message begins with the prefix.
    EXPECT_EQ(std::string(e.what()).rfind("JPEG error #", 0), 0u) << e.what();
  }
}

}  // namespace
}  // namespace vistrola::imaging
