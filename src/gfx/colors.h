#pragma once
// Colour values as shows store them: 0x00BBGGRR, or 0x80000000 | index for a
// system colour of the authoring platform.
#include <QRgb>
#include <cstdint>

namespace vistrola {

// A stored colour as a pixel. System colours take the authoring platform's
// classic defaults (window white, button face grey, ...); unknown indices black.
QRgb ResolveColor(uint32_t stored);

}  // namespace vistrola
