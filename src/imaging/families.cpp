// The content-test order is fixed: the first family that claims a file reads
// it, whatever the file's extension says.
#include "imaging/decoders.h"

namespace vistrola::imaging {
namespace {
const DecoderFamily kFamilies[] = {
    {"Truevision", IsTruevision, DecodeTruevision},
    {"TIFF", IsTiff, DecodeTiff},
    {"Encapsulated Postscript", IsEps, DecodeEps},
    {"ZSoft Paintbrush", IsPcx, DecodePcx},
    {"Alias/Wavefront", IsRla, DecodeRla},
    {"SGI", IsSgi, DecodeSgi},
    {"Photoshop", IsPhotoshop, DecodePhotoshop},
    {"Portable map", IsPortableMap, DecodePortableMap},
    {"Autodesk", IsAutodesk, DecodeAutodesk},
    {"Kodak Photo-CD", IsPhotoCd, DecodePhotoCd},
    {"CompuServe", IsGif, DecodeGif},
    {"Dr. Halo", IsDrHalo, DecodeDrHalo},
    {"Paintshop Pro", IsPaintShopPro, DecodePaintShopPro},
    {"Portable network graphic", IsPng, DecodePng},
};
}  // namespace

std::span<const DecoderFamily> ContentFamilies() { return kFamilies; }

const DecoderFamily *FindContentFamily(Bytes data) {
  for (const DecoderFamily &f : kFamilies)
    if (f.accepts(data)) return &f;
  return nullptr;
}

}  // namespace vistrola::imaging
