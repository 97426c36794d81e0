/*
 * Checks a decoder's claimed size before pixels are allocated, refusing empty sizes as an invalid
 * format and oversized or data-starved ones as too large or short.
 */
#include "imaging/limits.h"

namespace vistrola::imaging {

void ThrowInvalid(const char *format) {
  throw DecodeError(std::string("Cannot load image. Invalid or unexpected ") + format + " image format.");
}

void CheckDimensions(int64_t width, int64_t height, size_t available, double max_pixels_per_byte,
                     const char *format) {
  if (width <= 0 || height <= 0) ThrowInvalid(format);
  if (width > kMaxDimension || height > kMaxDimension || width * height > kMaxPixels)
    throw DecodeError(std::string("Cannot load image. The ") + format + " image is too large (" +
                      std::to_string(width) + " x " + std::to_string(height) + ").");
  // Slack of 64 bytes lets tiny files pass: 10 bytes at 8 pixels per byte allow 592 pixels.
  if (double(width) * double(height) > (double(available) + 64.0) * max_pixels_per_byte)
    throw DecodeError(std::string("Cannot load image. The ") + format +
                      " image data is shorter than its size needs.");
}

}  // namespace vistrola::imaging
