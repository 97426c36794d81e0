// Encapsulated PostScript is recognised so that it gets its own message, but it
// is not rendered: that needs a PostScript interpreter, which the player does
// not carry (running one on show files would also execute their programs).
#include "imaging/limits.h"

namespace vistrola::imaging {

bool IsEps(Bytes d) {
  if (StartsWith(d, "\xc5\xd0\xd3\xc6", 4)) return true;  // DOS binary EPS header
  if (!StartsWith(d, "%!PS-Adobe-", 11)) return false;
  for (size_t i = 11; i < d.size() && i < 64 && d[i] != '\n' && d[i] != '\r'; ++i)
    if (i + 4 <= d.size() && std::memcmp(d.data() + i, "EPSF", 4) == 0) return true;
  return false;
}

Bitmap DecodeEps(Bytes) {
  throw DecodeError("Cannot load image. Encapsulated Postscript images cannot be shown: no PostScript renderer is available.");
}

}  // namespace vistrola::imaging
