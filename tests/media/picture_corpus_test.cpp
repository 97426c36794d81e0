// Walks the shared corpus manifest: every file decodes to its reference picture
// (or, for files the references refused, fails cleanly or decodes).
#include <QImage>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <sstream>

#include "media/picture_loading.h"

namespace vistrola {
namespace {

// VISTROLA_CORPUS_DIR comes from the build; the test skips when no manifest lies there.
const std::filesystem::path kCorpus = VISTROLA_CORPUS_DIR;

// Taken from manifest columns 0, 1, 4, 5 and 9; width and height come from columns 2 and 3, and 0
// means the manifest gave no size.
struct Row {
  std::string path, format, expected, decoder, reference;
  int width = 0, height = 0;
};

// Skips the header line and splits each row on tabs. Rows with fewer than 10 cells are dropped. A
// missing file yields no rows, which the test's size check catches.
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
    Row r{f[0], f[1], f[4], f[5], f[9]};
    // std::stoi throws on a non-numeric cell, which fails the whole test rather than one row.
    r.width = f[2].empty() ? 0 : std::stoi(f[2]);
    r.height = f[3].empty() ? 0 : std::stoi(f[3]);
    rows.push_back(r);
  }
  return rows;
}

// Reads the whole file; a missing file gives an empty vector, which every header reader below
// rejects.
std::vector<uint8_t> ReadAll(const std::filesystem::path &p) {
  std::ifstream in(p, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Decisions where our decode is not the reference's, each with its reason.
// kOursJudgedRight: the pictures were compared and ours is the better reading
// (or the reference is one renderer's drawing); kWithin: a rounding difference
// of at most `limit` levels; kPsnr: at least `limit` dB; kRefusalAccepted: our
// reader refuses a file outside its format's rules.
enum class Check { kOursJudgedRight, kWithin, kPsnr, kRefusalAccepted };
// One corpus file's own accepted difference, matched by its exact manifest path.
struct Exception {
  const char *path;
  Check check;
  int limit;
  const char *reason;
};
const Exception kExceptions[] = {
    {"images/pcd/pillow/hopper.pcd", Check::kPsnr, 25,
     "PhotoYCC to RGB has no single definition; the two reference decoders differ on 99% of pixels"},
    {"images/bmp/pillow-bmpsuite/b/badrle.bmp", Check::kOursJudgedRight, 0,
     "bad RLE data: no single right answer (the two references differ too)"},
    {"images/bmp/pillow-bmpsuite/b/pal8badindex.bmp", Check::kOursJudgedRight, 0,
     "indices beyond the colour table show black, the unused entries of a Windows colour table; one reference "
     "shows a grey ramp there, the other refuses the file"},
    {"images/tif/oiio-images/libtiffpic/depth/flower-separated-contig-08.tif", Check::kWithin, 1,
     "CMYK to RGB: rounding of the ink product"},
    {"images/tif/oiio-images/libtiffpic/strike.tif", Check::kWithin, 4,
     "associated alpha: the reference un-premultiplied it, which loses precision at low alpha"},
    {"images/gif/pygif/max-codes.gif", Check::kRefusalAccepted, 0,
     "LZW minimum code size 11: GIF allows at most 8 and giflib refuses"},
    {"images/tif/pillow/crash-0c7e0e8e11ce787078f00b5b0ca409a167f070e0.tif", Check::kRefusalAccepted, 0,
     "source marks it bad; libtiff refuses the broken strip"},
};

// Linear search; the first entry with an identical path wins.
const Exception *FindException(const std::string &path) {
  for (const Exception &e : kExceptions)
    if (path == e.path) return &e;
  return nullptr;
}

// Decisions that hold for every file of a kind, named by what the file's own
// header says (and which decoder made the reference), so that they apply to
// files outside this corpus as well. A rule is only called on where a decode
// differs from its reference. Among them are the choices where a Windows
// bitmap follows the Windows graphics interface rather than the references.
bool ByPillow(const Row &r) { return r.decoder.find("Pillow") != std::string::npos; }
bool ByImageMagick(const Row &r) { return r.decoder.find("ImageMagick") != std::string::npos; }
// Returns 0 when the read would pass the end, so header probes on truncated files see zeros
// instead of reading out of bounds; with 3 bytes, Le16(d, 2) is 0.
uint16_t Le16(const std::vector<uint8_t> &d, size_t at) {
  return at + 2 <= d.size() ? uint16_t(d[at] | d[at + 1] << 8) : 0;
}
// Built from two little-endian halves and needs 4 bytes; a short tail gives 0.
uint32_t Le32(const std::vector<uint8_t> &d, size_t at) {
  return at + 4 <= d.size() ? Le16(d, at) | uint32_t(Le16(d, at + 2)) << 16 : 0;
}
uint16_t Be16(const std::vector<uint8_t> &d, size_t at) {
  return at + 2 <= d.size() ? uint16_t(d[at] << 8 | d[at + 1]) : 0;
}

// header is the info header's size, masks are red, green, blue and alpha, and pixels is the
// pixel-data offset from the file header.
struct Bmp {
  uint32_t header = 0, compression = 0, masks[4] = {0, 0, 0, 0};
  int bits = 0;
  int64_t width = 0;
  size_t pixels = 0;
};
// The bitmap's info header, from a file with a file header or a bare one.
std::optional<Bmp> ReadBmp(const std::vector<uint8_t> &d) {
  // Without the "BM" file header, the data begins at the info header itself.
  const bool file = d.size() > 2 && d[0] == 'B' && d[1] == 'M';
  const size_t h = file ? 14 : 0;
  Bmp b;
  b.header = Le32(d, h);
  // Anything smaller than a 40-byte BITMAPINFOHEADER, or a header running past the data, is not a
  // bitmap here.
  if (b.header < 40 || d.size() < h + b.header) return std::nullopt;
  b.width = int32_t(Le32(d, h + 4));
  b.bits = Le16(d, h + 14);
  b.compression = Le32(d, h + 16);
  // Headers of 52 bytes or more carry the masks at offset 40; with a 40-byte header they follow
  // the header.
  const size_t masks = b.header >= 52 ? h + 40 : h + b.header;
  for (int i = 0; i < 3; ++i) b.masks[i] = Le32(d, masks + 4 * size_t(i));
  if (b.header >= 56) b.masks[3] = Le32(d, h + 52);
  // Compression 6 (bit fields with alpha) has the alpha mask right after the three colour masks.
  if (b.compression == 6) b.masks[3] = Le32(d, masks + 12);
  // Masks only mean something under compression 3 or 6, so any other compression reads as all
  // zero.
  if (b.compression != 3 && b.compression != 6) std::fill(std::begin(b.masks), std::end(b.masks), 0u);
  // File header offset 10 holds where the pixels start; bare headers give 0, which the run-length
  // scan rejects.
  b.pixels = file ? Le32(d, 10) : 0;
  return b;
}

// 16-bit with no alpha mask and either default masks (all zero) or explicit 5-5-5 or 5-6-5 masks.
bool Is16BitBmp(const Row &, const std::vector<uint8_t> &d) {
  auto b = ReadBmp(d);
  return b && b->bits == 16 && !b->masks[3] &&
         ((b->masks[0] == 0 && b->masks[1] == 0 && b->masks[2] == 0) ||
          (b->masks[0] == 0x7c00 && b->masks[1] == 0x3e0 && b->masks[2] == 0x1f) ||
          (b->masks[0] == 0xf800 && b->masks[1] == 0x7e0 && b->masks[2] == 0x1f));
}
// True for bit-field bitmaps outside Is16BitBmp unless all three masks are whole bytes in RGB or
// BGR order and the alpha mask is absent or the top byte. For example, 32-bit 0xff0000/0xff00/0xff
// with alpha 0 gives false, and a 10-bit mask gives true.
bool IsOtherBitfieldBmp(const Row &r, const std::vector<uint8_t> &d) {
  auto b = ReadBmp(d);
  if (!b || (b->compression != 3 && b->compression != 6) || Is16BitBmp(r, d)) return false;
  const uint32_t byte_masks[3] = {0xff0000, 0xff00, 0xff};
  bool bytes = b->bits != 16;
  for (int i = 0; i < 3; ++i) bytes &= b->masks[i] == byte_masks[i] || b->masks[i] == byte_masks[2 - i];
  return !bytes || (b->masks[3] != 0 && b->masks[3] != 0xff000000u);
}
// Run-length bitmaps with delta records, or with runs that pass their row's end.
bool IsRleBmpWithSkipsOrOverflow(const Row &, const std::vector<uint8_t> &d) {
  auto b = ReadBmp(d);
  // Compression 1 is RLE8 and 2 is RLE4; without a pixel offset there is nothing to scan.
  if (!b || (b->compression != 1 && b->compression != 2) || !b->pixels) return false;
  const bool rle4 = b->compression == 2;
  // x counts pixels across the current row.
  int64_t x = 0;
  // Walks two-byte records while both bytes exist.
  for (size_t p = b->pixels; p + 1 < d.size();) {
    const int n = d[p], v = d[p + 1];
    p += 2;
    if (n) {
      x += n;
    } else if (v == 0) {
      x = 0;
    } else if (v == 1) {
      break;
    } else if (v == 2) {
      return true;
    } else {
      x += v;
      p += ((rle4 ? (size_t(v) + 1) / 2 : size_t(v)) + 1) & ~size_t(1);
    }
    // A run passing the row's width counts as overflow.
    if (x > b->width) return true;
  }
  return false;
}

// type keeps only the low 3 bits, so run-length types 9 and 10 read as 1 and 2; attributes stays
// -1 without an extension area.
struct Tga {
  int type = 0, bits = 0, alpha_bits = 0, attributes = -1;
};
std::optional<Tga> ReadTga(const std::vector<uint8_t> &d) {
  if (d.size() < 18) return std::nullopt;
  Tga t{d[2] & 7, d[16], d[17] & 15};
  static const char kFooter[] = "TRUEVISION-XFILE.";
  // A TGA 2.0 footer ends the file with the 17-character signature and a NUL; the extension area's
  // offset sits 26 bytes from the end.
  if (d.size() >= 26 && std::equal(kFooter, kFooter + 17, d.end() - 18)) {
    const uint32_t ext = Le32(d, d.size() - 26);
    // Byte 494 of the extension area is the attributes type, read only when it lies inside the
    // file.
    if (ext && ext + 495 <= d.size()) t.attributes = d[ext + 494];
  }
  return t;
}
// True-colour 32-bit whose descriptor counts no alpha bits, or whose attributes type is neither 3
// (alpha) nor 4 (premultiplied alpha).
bool IsTgaWithUnstatedAlpha(const Row &, const std::vector<uint8_t> &d) {
  auto t = ReadTga(d);
  return t && t->type == 2 && t->bits == 32 &&
         (t->alpha_bits == 0 || (t->attributes >= 0 && t->attributes != 3 && t->attributes != 4));
}
// Needs no extension area or an attributes type of at least 3, and applies only to references made
// by Pillow.
bool IsTga16WithAlphaBit(const Row &r, const std::vector<uint8_t> &d) {
  auto t = ReadTga(d);
  return t && t->type == 2 && t->bits == 16 && t->alpha_bits > 0 && (t->attributes < 0 || t->attributes >= 3) &&
         ByPillow(r);
}
bool IsTgaMapWithUnstatedAlpha(const Row &r, const std::vector<uint8_t> &d) {
  auto t = ReadTga(d);
  // Byte 7 is the colour-map entry size in bits; ReadTga already required 18 bytes, so it exists.
  return t && t->type == 1 && d[7] == 32 && t->alpha_bits == 0 && ByImageMagick(r);
}

// Width is xmax minus xmin plus 1; byte 65 counts planes, byte 3 gives bits per pixel and offset
// 66 gives bytes per line. Width 100 needs 13 bytes, so a header saying 14 matches.
bool IsPcxWithPaddedPlanes(const Row &, const std::vector<uint8_t> &d) {
  if (d.size() < 128) return false;
  const int width = Le16(d, 8) - Le16(d, 4) + 1;
  return d[65] > 1 && d[3] == 1 && Le16(d, 66) != (width + 7) / 8;
}
bool IsMonoPcxByImageMagick(const Row &r, const std::vector<uint8_t> &d) {
  return d.size() >= 128 && d[3] == 1 && d[65] == 1 && ByImageMagick(r);
}
// The line length is compared with one plane's row at byte 3's depth: width 10 at 8 bits needs 10
// bytes, so 8 matches.
bool IsPcxWithShortLines(const Row &, const std::vector<uint8_t> &d) {
  if (d.size() < 128) return false;
  const int width = Le16(d, 8) - Le16(d, 4) + 1;
  return Le16(d, 66) < (width * d[3] + 7) / 8;
}

// First-page TIFF tags: bits per sample and photometric interpretation.
struct Tiff {
  // TIFF defaults when a tag is absent: 1 bit per sample and chunky planes; photometric -1 means
  // none was stated.
  int bits = 1, photometric = -1, planar = 1;
  // Photometric 0 is WhiteIsZero and 1 is BlackIsZero.
  bool Grey() const { return photometric == 0 || photometric == 1; }
};
std::optional<Tiff> ReadTiff(const std::vector<uint8_t> &d) {
  // "II" is little-endian and "MM" big-endian.
  if (d.size() < 8 || (d[0] != 'I' && d[0] != 'M') || d[1] != d[0]) return std::nullopt;
  const bool le = d[0] == 'I';
  const auto u16 = [&](size_t at) { return le ? Le16(d, at) : Be16(d, at); };
  const auto u32 = [&](size_t at) { return le ? Le32(d, at) : uint32_t(Be16(d, at)) << 16 | Be16(d, at + 2); };
  // Only the first image file directory is read.
  const size_t ifd = u32(4);
  Tiff t;
  for (int i = 0, n = u16(ifd); i < n; ++i) {
    // Each 12-byte entry holds tag, type, count and value or offset.
    const size_t e = ifd + 2 + 12 * size_t(i);
    const int tag = u16(e), count = int(u32(e + 4));
    if (tag == 262) t.photometric = u16(e + 8);
    if (tag == 284) t.planar = u16(e + 8);
    // Tag 258: up to two short values fit inline; otherwise the field is an offset, and only the
    // first sample's depth is read.
    if (tag == 258) t.bits = count <= 2 ? u16(e + 8) : u16(u32(e + 8));
  }
  return t;
}
bool IsTiffGreyOddDepth(const Row &r, const std::vector<uint8_t> &d) {
  auto t = ReadTiff(d);
  return t && t->Grey() && t->bits > 8 && t->bits != 16 && ByPillow(r);
}
// Applies whichever decoder made the reference.
bool IsTiffDeepMinIsWhite(const Row &, const std::vector<uint8_t> &d) {
  auto t = ReadTiff(d);
  return t && t->photometric == 0 && t->bits > 8;
}
// Listed in kRules before IsTiff16Colour, which also matches such files, so separate planes get
// the stricter verdict.
bool IsTiff16Planes(const Row &r, const std::vector<uint8_t> &d) {
  auto t = ReadTiff(d);
  return t && !t->Grey() && t->bits == 16 && t->planar == 2 && ByPillow(r);
}
bool IsTiff16Colour(const Row &r, const std::vector<uint8_t> &d) {
  auto t = ReadTiff(d);
  return t && !t->Grey() && t->bits == 16 && ByPillow(r);
}
// Depths other than 8 and 24, for ImageMagick references only.
bool IsTiffDeepByImageMagick(const Row &r, const std::vector<uint8_t> &d) {
  auto t = ReadTiff(d);
  return t && t->bits != 8 && t->bits != 24 && ByImageMagick(r);
}
bool IsTiff24ByImageMagick(const Row &r, const std::vector<uint8_t> &d) {
  auto t = ReadTiff(d);
  return t && t->bits == 24 && ByImageMagick(r);
}
// Compression 0 means plain RGB without bit fields.
bool IsBmp32WithoutFieldsByImageMagick(const Row &r, const std::vector<uint8_t> &d) {
  auto b = ReadBmp(d);
  return b && b->bits == 32 && b->compression == 0 && ByImageMagick(r);
}
bool IsBmp52ByImageMagick(const Row &r, const std::vector<uint8_t> &d) {
  auto b = ReadBmp(d);
  return b && b->header == 52 && ByImageMagick(r);
}

// SGI magic 474, three dimensions and two channels, within a file at least as long as the 512-byte
// header.
bool IsSgiGreyWithAlpha(const Row &, const std::vector<uint8_t> &d) {
  return d.size() >= 512 && Be16(d, 0) == 474 && Be16(d, 4) == 3 && Be16(d, 10) == 2;
}
// PSD colour mode 1 is greyscale; offset 12 counts channels.
bool IsPsdGreyWithExtraChannels(const Row &r, const std::vector<uint8_t> &d) {
  return d.size() >= 26 && Be16(d, 24) == 1 && Be16(d, 12) > 1 && ByImageMagick(r);
}
bool IsPsd16ByImageMagick(const Row &r, const std::vector<uint8_t> &d) {
  return d.size() >= 26 && Be16(d, 22) == 16 && ByImageMagick(r);
}
// Byte 24 is the IHDR bit depth: 8 signature bytes, chunk length, type, width and height come
// before it.
bool IsPng16(const Row &, const std::vector<uint8_t> &d) { return d.size() > 24 && d[24] == 16; }

// applies inspects the row and the file's bytes; check and limit are used as in kExceptions.
struct Rule {
  const char *format;
  bool (*applies)(const Row &, const std::vector<uint8_t> &);
  Check check;
  int limit;
  const char *reason;
};
// Order matters: FindRule takes the first matching rule, so the narrower TIFF predicates come
// before the wider ones.
const Rule kRules[] = {
    {"bmp", Is16BitBmp, Check::kWithin, 1,
     "5- and 6-bit channels widened as the Windows graphics interface widens them, by repeating their top bits "
     "(v << 3 | v >> 2); the reference scales by 255/31 and truncates"},
    {"bmp", IsOtherBitfieldBmp, Check::kOursJudgedRight, 0,
     "bit fields other than 5-5-5, 5-6-5 and whole bytes: narrow channels widened by repeating their bits (so a "
     "4-bit 15 and a 1-bit alpha are 255), wide ones cut to their top 8 bits; the references refuse such masks, "
     "ignore a 16-bit alpha mask or widen 4 bits to 240 and 1 bit to 128, leaving opaque pixels part transparent"},
    {"bmp", IsBmp32WithoutFieldsByImageMagick, Check::kOursJudgedRight, 0,
     "32 bits without bit fields: the fourth byte is not alpha, as the Windows graphics interface ignores it; the "
     "reference takes it as alpha"},
    {"bmp", IsBmp52ByImageMagick, Check::kOursJudgedRight, 0,
     "a 52-byte header holds no alpha mask; the reference reads one from the pixels after it"},
    {"bmp", IsRleBmpWithSkipsOrOverflow, Check::kOursJudgedRight, 0,
     "run-length deltas and runs past a row's end: skipped pixels keep palette entry 0 and runs are cut at the "
     "row's end, as the Windows graphics interface leaves them; the references make skipped pixels transparent, "
     "read two bytes too many after a delta or carry runs into the next row"},
    {"tga", IsTgaWithUnstatedAlpha, Check::kOursJudgedRight, 0,
     "the descriptor counts no attribute bits, or the extension area says they are not alpha: the fourth byte is "
     "not alpha; the reference uses it as alpha"},
    {"tga", IsTgaMapWithUnstatedAlpha, Check::kOursJudgedRight, 0,
     "32-bit colour-map entries whose descriptor counts no attribute bits: the fourth byte is not alpha; the "
     "reference uses it as alpha"},
    {"tga", IsTga16WithAlphaBit, Check::kOursJudgedRight, 0,
     "16-bit pixels whose descriptor counts an attribute bit: the bit is alpha (the extension area does not say "
     "otherwise); the reference ignores it"},
    {"pcx", IsPcxWithPaddedPlanes, Check::kOursJudgedRight, 0,
     "planes lie a header line length apart; the reference takes them width/8 apart"},
    {"pcx", IsMonoPcxByImageMagick, Check::kOursJudgedRight, 0,
     "1-bit pictures: 0 is black and 1 white, as the primary reference reads them; this file's reference came "
     "from the other decoder, which reads every 1-bit picture inverted"},
    {"pcx", IsPcxWithShortLines, Check::kRefusalAccepted, 0,
     "the header's line length cannot hold a row of its width: the header contradicts itself"},
    {"tif", IsTiffDeepMinIsWhite, Check::kOursJudgedRight, 0,
     "min-is-white grey deeper than 8 bits: 0 is white; the references do not turn such samples round"},
    {"tif", IsTiffGreyOddDepth, Check::kOursJudgedRight, 0,
     "grey samples of other depths than 8 and 16 are scaled over their full range; the reference takes them as "
     "16-bit values, so the picture comes out nearly black (or, from 32 bits, white)"},
    {"tif", IsTiff16Planes, Check::kOursJudgedRight, 0,
     "16-bit colour in separate planes: the reference misreads the planes"},
    {"tif", IsTiff16Colour, Check::kWithin, 1,
     "16-bit colour samples are rounded to 8 bits; the reference keeps their high byte"},
    {"tif", IsTiffDeepByImageMagick, Check::kWithin, 1,
     "samples of other depths than 8 are rounded to 8 bits; the reference widens them to 16 bits and then cuts"},
    {"tif", IsTiff24ByImageMagick, Check::kOursJudgedRight, 0,
     "24-bit samples scaled over their full range; the reference misreads them"},
    {"sgi", IsSgiGreyWithAlpha, Check::kOursJudgedRight, 0,
     "two channels are grey and alpha, as the writers of such files mean them; the reference drops the alpha"},
    {"psd", IsPsdGreyWithExtraChannels, Check::kOursJudgedRight, 0,
     "a grey picture's extra channel is the merged transparency only where the layer count says so; the "
     "reference takes it as alpha regardless and misreads its values"},
    {"psd", IsPsd16ByImageMagick, Check::kWithin, 1,
     "16-bit samples are rounded to 8 bits; the reference cuts them"},
    {"png", IsPng16, Check::kWithin, 1,
     "16-bit samples: libpng's reduction to 8 bits and the reference's round differently"},
};

// The format must equal the manifest's format column exactly before the predicate runs.
const Rule *FindRule(const Row &row, const std::vector<uint8_t> &data) {
  for (const Rule &r : kRules)
    if (row.format == r.format && r.applies(row, data)) return &r;
  return nullptr;
}

// max_diff is the largest per-channel difference, compared counts channel samples (three per
// pixel), and psnr stays 99 when nothing differs or nothing was compared.
struct Comparison {
  int max_diff = 0;
  double psnr = 99;
  long compared = 0;
};

// Compares with the reference flattened onto black (as our 24-bit bitmaps hold
// transparent sources); fully transparent reference pixels are not compared.
Comparison Compare(const QImage &ours, const QImage &reference) {
  // Unpremultiplied ARGB32, so qRed and its kin give straight colour before flattening.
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
        // Flattened onto black with rounding: red 200 at alpha 128 gives (25600 + 127) / 255 =
        // 100.
        int expect = (rc[k] * a + 127) / 255;
        // One level of slack is allowed wherever alpha is partial.
        int d = std::abs(oc[k] - expect) - (a < 255 ? 1 : 0);  // rounding of partial alpha
        if (d < 0) d = 0;
        c.max_diff = std::max(c.max_diff, d);
        sq += double(d) * d;
        ++n;
      }
    }
  }
  c.compared = n;
  // 255 squared over the mean squared difference; a mean of 1 gives about 48.1 dB.
  if (n && sq > 0) c.psnr = 10 * std::log10(255.0 * 255.0 / (sq / double(n)));
  return c;
}

TEST(Corpus, EveryManifestFileMeetsItsExpectation) {
  if (!std::filesystem::exists(kCorpus / "MANIFEST.tsv")) GTEST_SKIP() << "no corpus at " << kCorpus;
  std::vector<Row> rows = ReadManifest();
  // More than 100 rows guards against a manifest that did not parse.
  ASSERT_GT(rows.size(), 100u);
  int exact = 0, tolerant = 0, excepted = 0, failed_cleanly = 0, decoded_unreferenced = 0;
  // Each row runs in a lambda so that a failed ASSERT ends only that row.
  for (const Row &row : rows) [&] {
    SCOPED_TRACE(row.path);
    Bitmap picture;
    std::string error;
    int code = LoadPictureFromFile((kCorpus / row.path).string(), picture, {}, &error);
    // Files the references refused must either load or fail with a message, never return another
    // code.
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
    // A file's own exception takes precedence, and the bytes are only read when a rule must be
    // looked for.
    const Rule *rule = ex ? nullptr : FindRule(row, ReadAll(kCorpus / row.path));
    // With neither an exception nor a rule, kWithin with limit 0 demands an exact match.
    const Check check = ex ? ex->check : rule ? rule->check : Check::kWithin;
    const int limit = ex ? ex->limit : rule ? rule->limit : 0;
    const char *reason = ex ? ex->reason : rule ? rule->reason : nullptr;
    // A refusal is only accepted when the loader actually failed; a file that decodes is compared
    // like any other.
    if ((ex || rule) && check == Check::kRefusalAccepted && code == kPictureFailed) {
      EXPECT_FALSE(error.empty());
      ++excepted;
      std::printf("  exception %s: %s\n", row.path.c_str(), reason);
      return;
    }
    ASSERT_EQ(code, kPictureLoaded) << row.path << ": " << error;
    QImage reference(QString::fromStdString((kCorpus / row.reference).string()));
    ASSERT_FALSE(reference.isNull());
    // Compare indexes both images by the reference's size, so the sizes must agree first.
    ASSERT_EQ(picture.size(), reference.size()) << row.path;
    Comparison c = Compare(picture, reference);
    // Exceptions are always reported; a rule only when the decode differs, so a matching file that
    // decodes identically counts as exact.
    if (ex || (rule && c.max_diff > 0)) {
      ++excepted;
      std::printf("  exception %s (max %d, %.1f dB): %s\n", row.path.c_str(), c.max_diff, c.psnr, reason);
      // kOursJudgedRight sets no bound; only kWithin and kPsnr are measured.
      if (check == Check::kWithin) {
        EXPECT_LE(c.max_diff, limit) << row.path;
      }
      if (check == Check::kPsnr) {
        EXPECT_GE(c.psnr, limit) << row.path;
      }
      // A file's own exception that no longer differs should leave the table.
      if (ex && check != Check::kPsnr) {
        EXPECT_GT(c.max_diff, 0) << row.path;
      }
    } else if (row.format == "jpg") {
      // Decodes of other formats must match exactly, but JPEG is held only to 40 dB; a
      // difference-free decode still counts as exact.
      EXPECT_GE(c.psnr, 40.0) << row.path;
      ++(c.max_diff == 0 ? exact : tolerant);
    } else {
      EXPECT_EQ(c.max_diff, 0) << row.path << " psnr " << c.psnr << " max " << c.max_diff;
      ++exact;
    }
  }();
  // A summary of how each file passed, printed whatever the outcome.
  std::printf("corpus: %d exact, %d within JPEG tolerance, %d by exception, %d refused cleanly, "
              "%d unreferenced decoded\n",
              exact, tolerant, excepted, failed_cleanly, decoded_unreferenced);
}

}  // namespace
}  // namespace vistrola
