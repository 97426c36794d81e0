// Walks the shared corpus manifest: every file decodes to its reference picture
// (or, for files the references refused, fails cleanly or decodes).
#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sstream>

#include "media/picture_loading.h"

namespace vistrola {
namespace {

const std::filesystem::path kCorpus = VISTROLA_CORPUS_DIR;

struct Row {
  std::string path, format, expected, reference;
  int width = 0, height = 0;
};

std::vector<Row> ReadManifest() {
  std::vector<Row> rows;
  std::ifstream in(kCorpus / "MANIFEST.tsv");
  std::string line;
  std::getline(in, line);  // header
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream s(line);
    for (std::string cell; std::getline(s, cell, '\t');) f.push_back(cell);
    if (f.size() < 10) continue;
    Row r{f[0], f[1], f[4], f[9]};
    r.width = f[2].empty() ? 0 : std::stoi(f[2]);
    r.height = f[3].empty() ? 0 : std::stoi(f[3]);
    rows.push_back(r);
  }
  return rows;
}

// Decisions per file where our decode is not the reference's, each with its
// reason. kOursJudgedRight: the pictures were compared and ours is the better
// reading (or the reference is one renderer's drawing); kWithin: a rounding
// difference of at most `limit` levels; kPsnr: at least `limit` dB; kRefusalAccepted: our reader refuses a
// file outside its format's rules; kKnownWrong: our decoder's known defect
// (kept visible here; only the size is checked).
enum class Check { kOursJudgedRight, kWithin, kPsnr, kRefusalAccepted, kKnownWrong };
struct Exception {
  const char *path;
  Check check;
  int limit;
  const char *reason;
};
constexpr const char *k16BitPng = "16-bit samples: libpng's reduction to 8 bits and the reference's round differently";
const Exception kExceptions[] = {
    {"images/wmf/pillow/drawing.wmf", Check::kOursJudgedRight, 0,
     "vector drawing: anti-aliasing and line placement belong to the renderer"},
    {"images/pcd/pillow/hopper.pcd", Check::kPsnr, 25,
     "PhotoYCC to RGB has no single definition; the two reference decoders differ on 99% of pixels"},
    {"images/bmp/pillow-bmpsuite/g/rgb16-565.bmp", Check::kWithin, 7,
     "Qt widens 5/6-bit channels by shifting, the reference scales to full range"},
    {"images/bmp/image-rs/images/bmp/images/Info_X1_R5_G5_B5_Top_Down.bmp", Check::kWithin, 7,
     "Qt widens 5-bit channels by shifting, the reference scales to full range"},
    {"images/bmp/pillow-bmpsuite/q/pal4rletrns.bmp", Check::kOursJudgedRight, 0,
     "RLE deltas skip pixels; we leave them at palette colour 0, the reference makes them transparent"},
    {"images/bmp/pillow-bmpsuite/b/badrle.bmp", Check::kOursJudgedRight, 0,
     "bad RLE data: no single right answer (the two references differ too)"},
    {"images/bmp/pillow-bmpsuite/b/pal8badindex.bmp", Check::kOursJudgedRight, 0,
     "indices beyond the palette: no single right answer (the two references differ too)"},
    {"images/tga/pillow/rgb32rle_top_right.tga", Check::kOursJudgedRight, 0,
     "descriptor declares 0 alpha bits, so the fourth byte is not alpha; the reference uses it as alpha"},
    {"images/pcx/kimageformats/pcx/mono.pcx", Check::kOursJudgedRight, 0,
     "1-bit polarity: ours shows the 100% patch darkest, as its label says; the references disagree"},
    {"images/psd/kimageformats/psd/birthday.pdd", Check::kPsnr, 30,
     "edges of the merged transparency: the reference's mask drops the candle flames and rounds edge pixels"},
    {"images/png/pngsuite/basi0g16.png", Check::kWithin, 1, k16BitPng},
    {"images/png/pngsuite/basi2c16.png", Check::kWithin, 1, k16BitPng},
    {"images/png/pngsuite/cs3n2c16.png", Check::kWithin, 1, k16BitPng},
    {"images/png/pngsuite/oi2n0g16.png", Check::kWithin, 1, k16BitPng},
    {"images/png/pngsuite/oi4n0g16.png", Check::kWithin, 1, k16BitPng},
    {"images/png/pngsuite/oi9n0g16.png", Check::kWithin, 1, k16BitPng},
    {"images/png/pngsuite/pp0n2c16.png", Check::kWithin, 1, k16BitPng},
    {"images/tif/oiio-images/libtiffpic/depth/flower-minisblack-16.tif", Check::kWithin, 1,
     "16-bit samples: libtiff's RGBA reader keeps the high byte, the reference rounds"},
    {"images/tif/pillow/tiff_16bit_RGBa.tiff", Check::kWithin, 1,
     "16-bit samples: libtiff's RGBA reader keeps the high byte, the reference rounds"},
    {"images/tif/oiio-images/libtiffpic/depth/flower-separated-contig-08.tif", Check::kWithin, 1,
     "CMYK to RGB: rounding of the ink product"},
    {"images/tif/oiio-images/libtiffpic/strike.tif", Check::kWithin, 4,
     "associated alpha: the reference un-premultiplied it, which loses precision at low alpha"},
    {"images/gif/pygif/max-codes.gif", Check::kRefusalAccepted, 0,
     "LZW minimum code size 11: GIF allows at most 8 and giflib refuses"},
    {"images/tif/pillow/12bit.cropped.tif", Check::kRefusalAccepted, 0,
     "12-bit samples: libtiff's RGBA reader refuses them"},
    {"images/tif/pillow/crash-0c7e0e8e11ce787078f00b5b0ca409a167f070e0.tif", Check::kRefusalAccepted, 0,
     "source marks it bad; libtiff refuses the broken strip"},
    {"images/pcx/pillow/01r_00.pcx", Check::kKnownWrong, 0, "GraphicsMagick refuses the header"},
    {"images/pcx/pillow/p_4_planes.pcx", Check::kKnownWrong, 0, "GraphicsMagick misreads 4 planes of 1 bit"},
    {"images/pcx/devil/PCX/rgb4v2.pcx", Check::kKnownWrong, 0, "GraphicsMagick misreads the first columns"},
    {"images/tga/pillow/tga/common/200x32_la_bl_rle.tga", Check::kKnownWrong, 0,
     "GraphicsMagick has no grey-with-alpha Truevision support"},
    {"images/rla/oiio-images/rla/ginsu_rgba_nc8.rla", Check::kKnownWrong, 0,
     "GraphicsMagick reads the matte channel wrongly"},
    {"images/rla/oiio-images/rla/ginsu_rgb_nc16.rla", Check::kKnownWrong, 0, "GraphicsMagick refuses 16-bit channels"},
    {"images/rla/oiio-images/rla/imgmake_rgba_nc10.rla", Check::kKnownWrong, 0,
     "GraphicsMagick refuses 10-bit channels"},
    {"images/wmf/lvyue-libwmf/example.wmf", Check::kKnownWrong, 0,
     "the metafile renderer finds no Type 1 fonts where it looks for them"},
};

const Exception *FindException(const std::string &path) {
  for (const Exception &e : kExceptions)
    if (path == e.path) return &e;
  return nullptr;
}

struct Comparison {
  int max_diff = 0;
  double psnr = 99;
  long compared = 0;
};

// Compares with the reference flattened onto black (as our 24-bit bitmaps hold
// transparent sources); fully transparent reference pixels are not compared.
Comparison Compare(const QImage &ours, const QImage &reference) {
  QImage ref = reference.convertToFormat(QImage::Format_ARGB32);
  Comparison c;
  double sq = 0;
  long n = 0;
  for (int y = 0; y < ref.height(); ++y) {
    const QRgb *r = reinterpret_cast<const QRgb *>(ref.constScanLine(y));
    const QRgb *o = reinterpret_cast<const QRgb *>(ours.constScanLine(y));
    for (int x = 0; x < ref.width(); ++x) {
      int a = qAlpha(r[x]);
      if (a == 0) continue;
      int rc[3] = {qRed(r[x]), qGreen(r[x]), qBlue(r[x])}, oc[3] = {qRed(o[x]), qGreen(o[x]), qBlue(o[x])};
      for (int k = 0; k < 3; ++k) {
        int expect = (rc[k] * a + 127) / 255;
        int d = std::abs(oc[k] - expect) - (a < 255 ? 1 : 0);  // rounding of partial alpha
        if (d < 0) d = 0;
        c.max_diff = std::max(c.max_diff, d);
        sq += double(d) * d;
        ++n;
      }
    }
  }
  c.compared = n;
  if (n && sq > 0) c.psnr = 10 * std::log10(255.0 * 255.0 / (sq / double(n)));
  return c;
}

TEST(Corpus, EveryManifestFileMeetsItsExpectation) {
  if (!std::filesystem::exists(kCorpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << kCorpus;
  std::vector<Row> rows = ReadManifest();
  ASSERT_GT(rows.size(), 100u);
  int exact = 0, tolerant = 0, excepted = 0, failed_cleanly = 0, decoded_unreferenced = 0;
  for (const Row &row : rows) [&] {
    SCOPED_TRACE(row.path);
    Bitmap picture;
    std::string error;
    int code = LoadPictureFromFile((kCorpus / row.path).string(), picture, {}, &error);
    if (row.expected != "decodes") {
      ASSERT_TRUE(code == kPictureLoaded || code == kPictureFailed) << code;
      if (code == kPictureFailed) {
        EXPECT_FALSE(error.empty());
        ++failed_cleanly;
      } else {
        ++decoded_unreferenced;
        // Where the header gave a size, a decode must have it.
        if (row.width > 0 && !picture.isNull()) {
          EXPECT_EQ(picture.size(), QSize(row.width, row.height));
        }
      }
      return;
    }
    const Exception *ex = FindException(row.path);
    if (ex && (ex->check == Check::kRefusalAccepted || ex->check == Check::kKnownWrong) &&
        code == kPictureFailed) {
      EXPECT_FALSE(error.empty());
      ++excepted;
      std::printf("  exception %s: %s\n", row.path.c_str(), ex->reason);
      return;
    }
    ASSERT_EQ(code, kPictureLoaded) << row.path << ": " << error;
    QImage reference(QString::fromStdString((kCorpus / row.reference).string()));
    ASSERT_FALSE(reference.isNull());
    ASSERT_EQ(picture.size(), reference.size()) << row.path;
    Comparison c = Compare(picture, reference);
    if (ex) {
      ++excepted;
      std::printf("  exception %s (max %d, %.1f dB): %s\n", row.path.c_str(), c.max_diff, c.psnr, ex->reason);
      if (ex->check == Check::kWithin) EXPECT_LE(c.max_diff, ex->limit) << row.path;
      if (ex->check == Check::kPsnr) EXPECT_GE(c.psnr, ex->limit) << row.path;
      // An exception that no longer differs should leave the table.
      if (ex->check != Check::kKnownWrong && ex->check != Check::kPsnr) EXPECT_GT(c.max_diff, 0) << row.path;
    } else if (row.format == "jpg") {
      EXPECT_GE(c.psnr, 40.0) << row.path;
      ++(c.max_diff == 0 ? exact : tolerant);
    } else {
      EXPECT_EQ(c.max_diff, 0) << row.path << " psnr " << c.psnr << " max " << c.max_diff;
      ++exact;
    }
  }();
  std::printf("corpus: %d exact, %d within JPEG tolerance, %d by exception, %d refused cleanly, "
              "%d unreferenced decoded\n",
              exact, tolerant, excepted, failed_cleanly, decoded_unreferenced);
}

}  // namespace
}  // namespace vistrola
