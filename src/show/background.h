#pragma once
// Fill behind a slide's picture: a colour with a brush style, or a texture.
#include <cstdint>
#include <string>

namespace vistrola {

class ShowStream;
struct ShowReadContext;
class TSlide;

enum TBrushStyle : uint8_t {
  bsSolid = 0,
  bsClear,
  bsHorizontal,
  bsVertical,
  bsFDiagonal,
  bsBDiagonal,
  bsCross,
  bsDiagCross,
};

class TBackground {
 public:
  explicit TBackground(TSlide *slide = nullptr) : Slide(slide) {}

  uint32_t Color = 0;
  uint8_t Brush_Style = bsClear;
  std::string Texture;
  uint8_t Use_Texture = 0;
  uint8_t Texture_Tiled = 1;
  TSlide *Slide;  // owning slide; none for the style sheet's

  void CopyFrom(const TBackground &o) {
    Color = o.Color;
    Brush_Style = o.Brush_Style;
    Texture = o.Texture;
    Use_Texture = o.Use_Texture;
    Texture_Tiled = o.Texture_Tiled;
  }
  void ResetToDefaults() { CopyFrom(TBackground()); }
  void Read(ShowStream &in, const ShowReadContext &ctx);
};

}  // namespace vistrola
