#pragma once
// A block of text on a slide: its lines, font, box, colours, border and
// placement. Layout and drawing live with slide composition.
#include <cstdint>
#include <string>
#include <vector>

namespace vistrola {

class ShowStream;
struct ShowReadContext;
class TSlide;
class TStyleSheet;

// SStyleSheetOptions bits: which parts of a slide come from the style sheet.
enum SStyleSheetOption : uint8_t {
  ssTransition = 0x01,
  ssBackground = 0x02,
  ssCaptionFont = 0x04,
  ssCaptionJustification = 0x08,
  ssCaptionBorder = 0x10,
  ssCaptionBackground = 0x20,
  ssDuration = 0x40,
  ssImageBorder = 0x80,
};

// Font style bits.
enum : uint8_t { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };

class TSlideCaption {
 public:
  // The default width is a quarter of the screen's.
  explicit TSlideCaption(int screenWidth) : Width(int16_t(screenWidth / 4)), Width32(screenWidth / 4) {}

  std::vector<std::string> Lines;
  std::string FontName = "Times New Roman";
  int32_t FontSize = 10;  // points
  uint32_t FontColor = 0;
  uint8_t FontStyle = 0;
  // The font's height in pixels in the negative (character height) form; 0
  // until composing scales it, then drawing uses it instead of FontSize.
  int32_t FontHeight = 0;
  uint32_t BackColor = 0xFFFFFF;
  uint8_t Transparent = 0;
  // Pixels on the screen after reading; the 32-bit values are as stored.
  int16_t Top = 0, Left = 0, Width;
  int32_t Top32 = 0, Left32 = 0, Width32;
  int16_t CaptionBorderWidth = 0;
  uint32_t CaptionBorderColor = 0;
  uint8_t Alignment = 0;      // 0 left, 1 centre, 2 right
  uint8_t HorzPlacement = 0;  // 0 at Left, 1 centred, 2 left edge, 3 right edge
  uint8_t VertPlacement = 0;  // 0 at Top, 1 centred, 2 top edge, 3 bottom edge
  uint8_t FontFlags = 0;
  uint8_t CaptionOptions = 0;
  uint8_t Visible = 1;
  uint8_t SingleLine = 0;
  uint8_t ZoomToCaption = 0;

  // Lines joined without separators: empty exactly when the caption has no text.
  std::string JoinedText() const;

  // Everything but the stored 32-bit box.
  void CopyFrom(const TSlideCaption &o);
  // CopyFrom(source), then the groups this caption's CaptionOptions name come
  // from the sheet's default caption.
  void ApplyStyle(const TSlideCaption &source, const TStyleSheet &sheet);

  // owner: the slide the caption belongs to, or none for the style sheet's.
  void Read(ShowStream &in, const ShowReadContext &ctx, const TSlide *owner);
};

}  // namespace vistrola
