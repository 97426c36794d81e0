// Windows bitmaps (.bmp, .dib, .rle): a file header in front of a
// device-independent bitmap, or the bitmap alone as the clipboard stores it.
#include "imaging/limits.h"
#include "imaging/windows_dib.h"

namespace vistrola::imaging {

Bitmap DecodeWindowsBitmap(Bytes d) {
  const char *family = "Windows bitmap";
  DibSource source{d, 0, std::nullopt};
  if (StartsWith(d, "BM", 2)) {
    if (d.size() < 14 + 12) ThrowInvalid(family);
    source.header = 14;
    source.bits = Le32(d.data() + 10);
  }
  return ToBitmap(DecodeDib(source, family));
}

}  // namespace vistrola::imaging
