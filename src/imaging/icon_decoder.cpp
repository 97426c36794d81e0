// Windows icons: of several entries the largest is shown, then the deepest by
// the directory's count (an entry that states no depth counts as deepest), and
// of equal ones the last, which is the entry an icon viewer would put first.
// Entries are device-independent bitmaps with an AND mask, or PNG files.
#include <bit>

#include "imaging/limits.h"
#include "imaging/windows_dib.h"

namespace vistrola::imaging {

Bitmap DecodeWindowsIcon(Bytes data) {
  const char *family = "Windows icon";
  // Directory: reserved 0, type 1 (icon), count, then 16-byte entries.
  if (data.size() < 6 + 16 || Le16(data.data()) != 0 || Le16(data.data() + 2) != 1) ThrowInvalid(family);
  const int count = Le16(data.data() + 4);
  if (count == 0 || data.size() < 6 + size_t(count) * 16) ThrowInvalid(family);
  int pick = -1;
  int64_t best_area = -1, best_depth = -1;
  for (int i = 0; i < count; ++i) {
    const uint8_t *e = data.data() + 6 + 16 * i;
    if (Le32(e + 12) >= data.size()) continue;
    const int64_t area = int64_t(e[0] ? e[0] : 256) * (e[1] ? e[1] : 256);
    int64_t depth = Le16(e + 6);
    if (!depth && e[2]) depth = std::bit_width(unsigned(e[2]) - 1u);  // from the colour count
    if (!depth) depth = 256;
    if (area > best_area || (area == best_area && depth >= best_depth)) best_area = area, best_depth = depth, pick = i;
  }
  if (pick < 0) ThrowInvalid(family);
  const Bytes entry = data.subspan(Le32(data.data() + 6 + 16 * pick + 12));
  if (IsPng(entry)) return DecodePng(entry);
  return ToBitmap(DecodeDib(DibSource{entry, 0, std::nullopt, true}, family));
}

}  // namespace vistrola::imaging
