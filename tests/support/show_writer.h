#pragma once
// Builds show files of any of the twelve versions from a description. The
// version's feature set decides which fields are written and how, exactly as
// the reader expects them; values are written as given (design units stay the
// caller's business: pixels before 8.1, twips from 8.1).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vistrola::test {

// Little-endian byte sink with the show file's string encodings.
class ByteWriter {
 public:
  std::vector<uint8_t> bytes;

  ByteWriter &U8(uint8_t v) { bytes.push_back(v); return *this; }
  ByteWriter &U16(uint16_t v) { return Raw(&v, 2); }
  ByteWriter &I16(int16_t v) { return Raw(&v, 2); }
  ByteWriter &I32(int32_t v) { return Raw(&v, 4); }
  ByteWriter &U32(uint32_t v) { return Raw(&v, 4); }
  ByteWriter &F64(double v) { return Raw(&v, 8); }
  ByteWriter &Raw(const void *p, size_t n);
  ByteWriter &Bytes(const std::vector<uint8_t> &v) { return Raw(v.data(), v.size()); }
  // Type 0x06 with a byte length up to 255 characters, else type 0x0C.
  ByteWriter &StringValue(std::string_view s);
  ByteWriter &TaggedString(std::string_view s);
  ByteWriter &TaggedStringList(const std::vector<std::string> &lines);
  // Length byte, the characters, padding up to a field of `field` bytes.
  ByteWriter &ShortString(std::string_view s, size_t field);
};

struct BackgroundDesc {
  uint32_t color = 0;
  uint8_t brushStyle = 1;
  std::string texture;
  uint8_t useTexture = 0;
  uint8_t textureTiled = 1;
};

struct TransitionDesc {
  uint8_t number = 55;
  int32_t milliseconds = 3000;
  uint8_t pass2DistributedTime = 1, pass2Reversed = 0;
  uint32_t pass2SolidColor = 0;
  uint8_t pass2UseSolidColor = 1, passSetting = 0;
  uint16_t blockHeight = 100, blockWidth = 100;
  uint8_t puzzle = 0, reversed = 0, direction = 0, elasticDst = 0, elasticSrc = 0;
  int32_t bandWidth = 0;
  // 7.0 and later.
  uint8_t dual = 0, smoothing = 0, unroll = 0, threeD = 1, slideOut = 0;
};

struct CaptionDesc {
  int32_t top = 0, left = 0, width = 480;
  std::string fontName = "Times New Roman";
  int32_t fontSize = 10;
  uint32_t fontColor = 0;
  uint8_t fontStyle = 0;
  uint32_t backColor = 0xFFFFFF;
  uint8_t transparent = 0;
  int16_t borderWidth = 0;
  uint32_t borderColor = 0;
  std::vector<std::string> lines;
  uint8_t alignment = 0, horzPlacement = 0, vertPlacement = 0, fontFlags = 0;
  // 8.0 and later.
  uint8_t options = 0, visible = 1, singleLine = 0, zoomToCaption = 0;
};

struct SoundDesc {
  uint8_t play = 0;
  std::string fileName;  // folder and name; older versions store them apart
  uint8_t fadeOption = 0;
  int32_t fadeTime = 0;
  uint16_t volume = 255;
  uint8_t loop = 0;
  int32_t startPoint = 0, stopPoint = 0;  // 8.0 and later
};

struct ScheduleDesc {
  double start = 367.0;
  double end = 2958465.0 + 86399999.0 / 86400000.0;
  double dailyStart = 0.0;
  double dailyEnd = 86399999.0 / 86400000.0;
  uint8_t dayMask = 127;
};

// Rows 0..169: every transition but the zoom, as authoring tools store it.
inline std::vector<uint8_t> EveryRandomRow() {
  std::vector<uint8_t> v(170);
  for (size_t i = 0; i < v.size(); ++i) v[i] = uint8_t(i);
  return v;
}

struct StyleSheetDesc {
  BackgroundDesc background;
  bool backgroundColorOnly = false;  // the short form some writers produced
  TransitionDesc transition;
  CaptionDesc defaultCaption;
  uint8_t defaultDuration = 1;
  int32_t defaultAdditionalTime = 5000;
  std::array<CaptionDesc, 3> showCaptions{};
  std::vector<uint8_t> randomTransitions = EveryRandomRow();  // 7.0+
  uint8_t defaultBorderWidth = 0;
  uint32_t defaultBorderColor = 0;
};

struct SlideDesc {
  BackgroundDesc background;
  uint8_t center = 1;
  TransitionDesc transition;
  uint8_t duration = 1;  // as stored (older versions use other numbers)
  int32_t additionalTime = 3000;
  std::string folder, name;
  int32_t pictureHeight = 0, pictureWidth = 0, pictureTop = 0, pictureLeft = 0;
  // Before 8.0 one caption is stored: the first (or an empty one).
  std::vector<CaptionDesc> captions;
  SoundDesc foreSound, backSound;
  ScheduleDesc schedule;
  uint8_t animate = 0, overlay = 0, rotation = 0, styleSheetOptions = 0;
  std::vector<uint8_t> thumbnail;  // a bitmap file, or empty
  std::array<int32_t, 4> cropRect{}, zoomRect{};
  uint8_t zoomToPicture = 0, spacer = 0;
  uint8_t borderWidth = 0;
  uint32_t borderColor = 0;
  int32_t zoomTarget = -1;
  std::array<int32_t, 2> zoomPoint{};
  // Only in the fixed-block record of versions before 6.0.
  uint8_t oldTransitionCode = 0;
  uint16_t oldBlockSize = 0;
  int16_t oldSeconds = 0;
};

struct ShowDesc {
  std::string signature = "Vistrola 8.4";
  uint8_t loopShow = 1, packaged = 0;
  uint8_t thumbnailSize = 60;
  int32_t designWidth = 1920, designHeight = 1080;
  uint8_t keepCursorVisible = 0;
  StyleSheetDesc styleSheet;
  std::vector<SlideDesc> slides;
};

// Feature set of a signature (0 for an unknown one).
uint32_t FeaturesOf(std::string_view signature);

// The pieces, for tests that build or damage a file by hand.
void WriteHeader(ByteWriter &w, const ShowDesc &show);
void WriteBackground(ByteWriter &w, const BackgroundDesc &b);
void WriteTransition(ByteWriter &w, const TransitionDesc &t, uint32_t features);
void WriteCaption(ByteWriter &w, const CaptionDesc &c, uint32_t features);
void WriteStyleSheet(ByteWriter &w, const StyleSheetDesc &s, uint32_t features);
void WriteSlide(ByteWriter &w, const SlideDesc &s, uint32_t features);

std::vector<uint8_t> WriteShow(const ShowDesc &show);
// Writes the file; false when it cannot be written.
bool WriteShowFile(const std::string &path, const ShowDesc &show);

// A 24-bit Windows bitmap file of one colour (0xRRGGBB), for thumbnails.
std::vector<uint8_t> MakeBmp(int width, int height, uint32_t rgb);

}  // namespace vistrola::test
