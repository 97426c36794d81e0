// Windows icons through Qt's icon reader; of several entries the largest (then
// the deepest) is shown, as an icon viewer would pick for a slide.
#include <QBuffer>
#include <QImageReader>

#include "imaging/limits.h"

namespace vistrola::imaging {

Bitmap DecodeWindowsIcon(Bytes data) {
  const char *family = "Windows icon";
  // Directory: reserved 0, type 1 (icon), count, then 16-byte entries.
  if (data.size() < 6 + 16 || Le16(data.data()) != 0 || Le16(data.data() + 2) != 1) ThrowInvalid(family);
  const int count = Le16(data.data() + 4);
  if (count == 0 || data.size() < 6 + size_t(count) * 16) ThrowInvalid(family);
  for (int i = 0; i < count; ++i) {
    const uint8_t *e = data.data() + 6 + 16 * i;
    uint64_t off = Le32(e + 12), len = Le32(e + 8);
    if (off >= data.size() || len == 0) ThrowInvalid(family);
  }
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, "ico");
  reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)));
  // Pick by the directory (size, then colour depth); a zero byte means 256.
  int pick = 0;
  int64_t best_key = -1;
  for (int i = 0; i < count; ++i) {
    const uint8_t *e = data.data() + 6 + 16 * i;
    const int64_t w = e[0] ? e[0] : 256, h = e[1] ? e[1] : 256, bits = Le16(e + 6);
    const int64_t key = (w * h) << 8 | std::min<int64_t>(bits, 255);
    if (key > best_key) best_key = key, pick = i;
  }
  QImage best;
  if (reader.imageCount() > pick && reader.jumpToImage(pick)) best = reader.read();
  if (best.isNull())
    throw DecodeError("Cannot load image. Invalid or unexpected Windows icon image format. (" +
                      reader.errorString().toStdString() + ")");
  return ToBitmap(best);
}

}  // namespace vistrola::imaging
