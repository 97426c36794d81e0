/*
 * Keeps a list of fixed-size slide thumbnails. Each entry is either stretched in at once or held
 * as a byte range of a shared buffer and decoded on first request. Add and AddEncoded both refuse
 * entries past Capacity, which caps the count by a pixel budget at the current size. Image decodes
 * a pending entry through Decode, which checks the byte range, parses it with DecodeThumbnailFile,
 * can centre it in a white square and stretches the result with Stretch; the outcome is cached in
 * the entry. SetSize drops every entry because cached images belong to the old size.
 */
#include "show/thumbnail_list.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <cstring>

namespace vistrola {

namespace {
// A thumbnail larger than this is not a thumbnail; refusing it keeps a forged
// header from asking the decoder for gigabytes.
constexpr int64_t kMaxThumbnailPixels = 2048 * 2048;

// Returns a null bitmap for a non-positive size, and a white w by h bitmap for a null image so a
// failed decode still fills its slot; otherwise it scales without keeping the aspect ratio.
Bitmap Stretch(const QImage &img, int w, int h) {
  if (w <= 0 || h <= 0) return Bitmap();
  if (img.isNull()) {
    Bitmap blank(w, h, kBitmapFormat);
    blank.fill(0xffffffffu);
    return blank;
  }
  Bitmap src = ToBitmap(img);
  if (src.width() == w && src.height() == h) return src;
  return src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::FastTransformation);
}
}  // namespace

Bitmap DecodeThumbnailFile(const uint8_t *bytes, size_t length) {
  // Bytes 14 to 25 are read below, so anything shorter than 26 bytes, or without the signature, is
  // rejected before they are touched.
  if (length < 26 || bytes[0] != 'B' || bytes[1] != 'M') return Bitmap();
  // Dimensions from the info header (or the old core header) before decoding.
  uint32_t headerSize;
  std::memcpy(&headerSize, bytes + 14, 4);
  int64_t w, h;
  // A 12-byte header is the core form, with 16-bit dimensions at offsets 18 and 20; any other
  // header size is read as a 32-bit width and height at 18 and 22.
  if (headerSize == 12) {
    uint16_t cw, ch;
    std::memcpy(&cw, bytes + 18, 2);
    std::memcpy(&ch, bytes + 20, 2);
    w = cw;
    h = ch;
  } else {
    int32_t iw, ih;
    std::memcpy(&iw, bytes + 18, 4);
    std::memcpy(&ih, bytes + 22, 4);
    w = iw;
    // A negative height marks a top-down bitmap; widening to int64_t before negating keeps
    // INT32_MIN from overflowing.
    h = ih < 0 ? -int64_t(ih) : ih;
  }
  // The product is taken in 64 bits, so two 32-bit dimensions cannot overflow it; 2049 by 2048,
  // for example, exceeds the 2048 by 2048 limit and is refused.
  if (w <= 0 || h <= 0 || w * h > kMaxThumbnailPixels) return Bitmap();
  // fromRawData wraps the caller's bytes without copying, so they must stay valid until the read
  // below finishes.
  QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char *>(bytes), qsizetype(length));
  QBuffer buf(&raw);
  buf.open(QIODevice::ReadOnly);
  // Only the bitmap decoder: stored bytes that are not a bitmap stay blank
  // rather than reaching whichever other image plugin would claim them.
  QImageReader reader(&buf, "BMP");
  reader.setAutoDetectImageFormat(false);
  reader.setDecideFormatFromContent(false);
  QImage img;
  if (!reader.read(&img)) return Bitmap();
  return ToBitmap(img);
}

ThumbnailList::ThumbnailList(int width, int height) : width_(width), height_(height) {}

void ThumbnailList::SetSize(int width, int height) {
  width_ = width;
  height_ = height;
  Clear();
}

void ThumbnailList::Clear() { entries_.clear(); }

int ThumbnailList::Capacity() const {
  // Four bytes per pixel at the list size: at the default 60 by 60 that is 14400 bytes, and 2^30 /
  // 14400 = 74565, so kMaxThumbnails (32767) is the limit; at 1024 by 768 (3145728 bytes) only 341
  // fit.
  int64_t per = int64_t(width_ > 0 ? width_ : 0) * (height_ > 0 ? height_ : 0) * 4;
  // A zero or negative size has no pixel cost, so only the count limit applies.
  if (per == 0) return kMaxThumbnails;
  int64_t n = kPixelBudgetBytes / per;
  return int(n < kMaxThumbnails ? n : kMaxThumbnails);
}

int ThumbnailList::Add(const Bitmap &bitmap) {
  if (Count() >= Capacity()) return -1;
  Entry e;
  e.image = Stretch(bitmap, width_, height_);
  entries_.push_back(std::move(e));
  return Count() - 1;
}

int ThumbnailList::AddEncoded(std::shared_ptr<const std::vector<uint8_t>> data, size_t offset,
                              size_t length, int squareSide) {
  if (Count() >= Capacity()) return -1;
  Entry e;
  e.data = std::move(data);
  e.offset = offset;
  e.length = length;
  e.squareSide = squareSide;
  entries_.push_back(std::move(e));
  return Count() - 1;
}

Bitmap ThumbnailList::Decode(const Entry &e) const {
  // The length is compared with the bytes left after the offset instead of adding offset and
  // length, so a huge length cannot wrap around and pass.
  if (!e.data || e.offset > e.data->size() || e.length > e.data->size() - e.offset)
    return Stretch(QImage(), width_, height_);
  Bitmap pic = DecodeThumbnailFile(e.data->data() + e.offset, e.length);
  if (e.squareSide > 0 && !pic.isNull()) {
    Bitmap square(e.squareSide, e.squareSide, kBitmapFormat);
    square.fill(0xffffffffu);
    QPainter p(&square);
    // The offsets go negative when the picture is larger than the square, and the painter then
    // clips it; for a side of 80 and a 60 by 40 picture it lands at (10, 20).
    p.drawImage((e.squareSide - pic.width()) / 2, (e.squareSide - pic.height()) / 2, pic);
    p.end();
    pic = square;
  }
  return Stretch(pic, width_, height_);
}

Bitmap ThumbnailList::Image(int index) const {
  if (index < 0 || index >= Count()) return Bitmap();
  const Entry &e = entries_[size_t(index)];
  // The lock covers both the check and the write of the mutable cached image, so concurrent
  // callers decode one entry at a time.
  std::lock_guard<std::mutex> lock(decodeMutex_);
  // Without a positive size nothing is decoded and the null image is returned.
  if (e.image.isNull() && width_ > 0 && height_ > 0) e.image = Decode(e);
  return e.image;
}

void ThumbnailList::Compact(const std::vector<int> &keep) {
  std::vector<Entry> out;
  out.reserve(keep.size());
  // Out-of-range indices are dropped without notice and a repeated index copies the entry twice,
  // so later positions shift and callers must renumber against keep.
  for (int i : keep)
    if (i >= 0 && i < Count()) out.push_back(entries_[size_t(i)]);
  entries_ = std::move(out);
}

}  // namespace vistrola
