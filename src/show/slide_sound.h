#pragma once
// A slide's fore or back sound: which file, how it fades, loops and where it
// starts and stops.
#include <cstdint>
#include <string>

#include "show/show_format.h"

namespace vistrola {

class ShowStream;

enum TFadeOption : uint8_t { foNone = 0, foFadeUp, foFadeDown };

class TSlideSound {
 public:
  explicit TSlideSound(uint8_t kind) : Kind(kind) {}

  std::string FileName;
  uint8_t Play_Sound = 0;
  uint8_t FadeOption = foNone;
  int32_t FadeTime = 0;
  uint16_t Volume = 255;
  uint8_t Loop = 0;
  int32_t StartPoint = 0;
  int32_t StopPoint = 0;
  uint8_t Kind;  // 0 fore, 1 back

  std::string FilePathPart() const { return FilePathPartOf(FileName); }
  std::string FileNamePart() const { return FileNamePartOf(FileName); }
  void SetFilePathPart(std::string_view v) { FileName = WithFilePathPart(FileName, v); }
  void SetFileNamePart(std::string_view v) { FileName = WithFileNamePart(FileName, v); }

  // Every field but Kind.
  void CopyFrom(const TSlideSound &o);
  void Read(ShowStream &in, const ShowReadContext &ctx);
};

}  // namespace vistrola
