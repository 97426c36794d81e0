/*
 * Turns a caption's stored lines into the text that is drawn, in two passes. PrepareCaptionLines
 * joins the lines with CRLF, then rewrites line breaks, pilcrows and stray spaces with a chain of
 * ReplaceAll calls. ReplaceCaptionFields then keeps finding the first open/close marker pair and
 * splices in what FieldValue returns. FieldValue maps one-letter keys to the slide number or to
 * parts of the picture's on-disk name, and hands every other key to FormatDateTime with the
 * clock's current time.
 */
#include "show/caption_text.h"

#include <QFileInfo>

#include "platform/clock.h"
#include "platform/paths.h"
#include "show/date_format.h"
#include "show/slide.h"

namespace vistrola {
namespace {

constexpr char kOpen = char(0xAB), kClose = char(0xBB), kPilcrow = char(0xB6);
// Field values are inserted and searching starts again from the front, so a
// value that itself holds "«" could otherwise loop for ever.
constexpr int kMaxFields = 1000;
constexpr size_t kMaxText = 1 << 18;

// Builds the result in a separate string and resumes scanning after each match, so text inserted
// from `to` is never searched again; e.g. replacing " \r\n" by " " in "a \r\nb" gives "a b".
void ReplaceAll(std::string &s, std::string_view from, std::string_view to) {
  std::string out;
  out.reserve(s.size());
  size_t at = 0;
  for (size_t hit; (hit = s.find(from, at)) != std::string::npos; at = hit + from.size()) {
    out.append(s, at, hit - at);
    out.append(to);
  }
  out.append(s, at, std::string::npos);
  s.swap(out);
}

// The picture's path as the disk spells it, or "" when it is not there.
std::string OnDiskName(const TSlide &slide) {
  if (slide.FileName.empty()) return std::string();
  const std::string resolved = ResolveOnDisk(slide.FileName);
  // A name that does not resolve to an existing regular file gives "", so the f and e fields then
  // print nothing.
  if (!QFileInfo(QString::fromLocal8Bit(resolved.c_str())).isFile()) return std::string();
  return resolved;
}

std::string FieldValue(const std::string &key, int number, const TSlide *slide, const Clock &clock) {
  // Only one-letter keys, in either case, name number or file fields; longer keys such as "hh:nn"
  // fall through to the date formatter.
  if (key.size() == 1) {
    switch (key[0]) {
      case 's': case 'S': return std::to_string(number);
      case 'p': case 'P': return slide ? slide->FilePathPart() : std::string();
      case 'f': case 'F': return slide ? NameWithoutExtension(NamePart(OnDiskName(*slide))) : std::string();
      case 'e': case 'E': {
        std::string ext = slide ? ExtensionPart(NamePart(OnDiskName(*slide))) : std::string();
        // The first character of a non-empty extension is dropped; the empty case is returned as
        // is because substr(1) on an empty string would throw.
        return ext.empty() ? ext : ext.substr(1);
      }
      default: break;
    }
  }
  return FormatDateTime(key, clock.Now());
}

}  // namespace

std::string PrepareCaptionLines(const std::vector<std::string> &lines) {
  std::string s;
  for (const std::string &l : lines) {
    if (s.size() > kMaxText) break;
    s += l;
    s += "\r\n";
  }
  // The order matters. The first two passes turn soft breaks into single spaces, and only after
  // that does the pilcrow become a hard break, so hard breaks survive the flowing. Trace: lines
  // "x¶" and " y" become "x¶\r\n y\r\n", then "x¶  y ", then "x\r\n  y ", and after the trim below
  // "x\r\n y".
  ReplaceAll(s, " \r\n", " ");
  ReplaceAll(s, "\r\n", " ");
  ReplaceAll(s, std::string_view(&kPilcrow, 1), "\r\n");
  ReplaceAll(s, "\n ", "\n");
  ReplaceAll(s, " \r", "\r");
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  return s;
}

std::string ReplaceCaptionFields(std::string text, int number, const TSlide *slide, const Clock &clock) {
  for (int n = 0; n < kMaxFields && text.size() <= kMaxText; ++n) {
    const size_t open = text.find(kOpen);
    if (open == std::string::npos) break;
    const size_t close = text.find(kClose, open + 1);
    if (close == std::string::npos) break;
    // The key is the text strictly between the markers, so "«s»" on slide 7 becomes "7".
    const std::string key = text.substr(open + 1, close - open - 1);
    text.replace(open, close - open + 1, FieldValue(key, number, slide, clock));
  }
  return text;
}

std::string CaptionDisplayText(const std::vector<std::string> &lines, int number, const TSlide *slide,
                               const Clock &clock) {
  return ReplaceCaptionFields(PrepareCaptionLines(lines), number, slide, clock);
}

}  // namespace vistrola
