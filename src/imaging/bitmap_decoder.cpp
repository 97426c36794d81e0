// Windows bitmaps (.bmp, .dib, .rle) through Qt's bitmap reader.
#include <QBuffer>
#include <QImageReader>

#include "imaging/limits.h"

namespace vistrola::imaging {

Bitmap DecodeWithQt(Bytes data, const char *format, const char *family, double max_pixels_per_byte) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data.data()), qsizetype(data.size()));
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer, format);
  reader.setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)));
  const QSize size = reader.size();
  if (size.isValid()) CheckDimensions(size.width(), size.height(), data.size(), max_pixels_per_byte, family);
  QImage img = reader.read();
  if (img.isNull())
    throw DecodeError(std::string("Cannot load image. Invalid or unexpected ") + family + " image format. (" +
                      reader.errorString().toStdString() + ")");
  return ToBitmap(img);
}

// A device-independent bitmap as the clipboard stores it starts at the info
// header; the reader wants the file header in front, which says where the
// pixels begin (after the info header, the masks of BI_BITFIELDS and the palette).
Bitmap DecodeWindowsBitmap(Bytes d) {
  if (d.size() >= 40 && !StartsWith(d, "BM", 2)) {
    const uint32_t header = Le32(d.data());
    if (header == 40 || header == 52 || header == 56 || header == 108 || header == 124) {
      const int bits = Le16(d.data() + 14);
      const uint32_t compression = Le32(d.data() + 16), used = Le32(d.data() + 32);
      uint64_t colours = used ? used : bits <= 8 ? (uint64_t{1} << bits) : 0;
      if (colours > 256) colours = 256;
      uint64_t offset = 14 + uint64_t(header) + colours * 4 + (header == 40 && compression == 3 ? 12 : 0);
      QByteArray file(14, '\0');
      file[0] = 'B', file[1] = 'M';
      const uint64_t total = 14 + d.size();
      for (int i = 0; i < 4; ++i) {
        file[2 + i] = char((total >> (8 * i)) & 0xff);
        file[10 + i] = char((offset >> (8 * i)) & 0xff);
      }
      file.append(reinterpret_cast<const char *>(d.data()), qsizetype(d.size()));
      return DecodeWithQt(Bytes(reinterpret_cast<const uint8_t *>(file.constData()), size_t(file.size())), "bmp",
                          "Windows bitmap", 256);
    }
  }
  return DecodeWithQt(d, "bmp", "Windows bitmap", 256);
}

}  // namespace vistrola::imaging
