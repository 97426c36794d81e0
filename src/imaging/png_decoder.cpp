// PNG through libpng. Samples are taken as stored: no gamma or colour profile
// is applied, 16-bit samples are scaled (not truncated) to 8 bits.
#include <csetjmp>
#include <memory>
#include <vector>

#include <png.h>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

constexpr double kPngMaxPixelsPerByte = 32768;

// Heap state reached through the libpng io and error pointers; DecodePng changes no local after
// setjmp, so the longjmp back leaves nothing indeterminate.
struct Reader {
  Bytes data;
  size_t pos = 0;
  std::string error;
  Bitmap out;
  std::vector<png_bytep> rows;
};

// Refuses to read past the buffer; png_error goes through OnError and longjmps into DecodePng, so
// this never returns short.
void ReadData(png_structp png, png_bytep dst, png_size_t n) {
  auto *r = static_cast<Reader *>(png_get_io_ptr(png));
  if (n > r->data.size() - r->pos) png_error(png, "unexpected end of file");
  std::memcpy(dst, r->data.data() + r->pos, n);
  r->pos += n;
}
// Keeps the message for the thrown DecodeError, then jumps to the setjmp in DecodePng; an error
// handler must not return.
void OnError(png_structp png, png_const_charp msg) {
  auto *r = static_cast<Reader *>(png_get_error_ptr(png));
  r->error = msg ? msg : "error";
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

}  // namespace

bool IsPng(Bytes d) { return StartsWith(d, "\x89PNG\r\n\x1a\n", 8); }

Bitmap DecodePng(Bytes data) {
  auto r = std::make_unique<Reader>();
  r->data = data;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, r.get(), OnError, OnWarning);
  if (!png) throw DecodeError("Cannot load image. Not enough memory for the PNG image.");
  png_infop info = png_create_info_struct(png);
  // setjmp returns nonzero when a libpng error jumps back here.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_read_struct(&png, &info, nullptr);
    throw DecodeError("Cannot load image. Invalid or unexpected PNG image format (" + r->error + ").");
  }
  png_set_read_fn(png, r.get(), ReadData);
  png_set_user_limits(png, kMaxDimension, kMaxDimension);
  png_set_chunk_malloc_max(png, 64u << 20);
  png_read_info(png, info);
  png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
  // Checked inside the jmp scope; turn a limit failure into a libpng error path.
  try {
    CheckDimensions(w, h, data.size(), kPngMaxPixelsPerByte, "PNG");
  } catch (const DecodeError &e) {
    // CheckDimensions throws rather than jumps, so the structs are freed before rethrowing.
    png_destroy_read_struct(&png, &info, nullptr);
    throw;
  }
  png_set_expand(png);
  png_set_scale_16(png);
  png_set_gray_to_rgb(png);
  // With the filler after, each pixel is written as bytes B, G, R, A, which is Format_ARGB32's
  // memory order on little-endian hosts; images without alpha get 0xff.
  png_set_bgr(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  r->out = QImage(int(w), int(h), QImage::Format_ARGB32);
  if (r->out.isNull()) png_error(png, "out of memory");
  r->rows.resize(h);
  // libpng writes straight into the image's scanlines, all interlace passes included.
  for (png_uint_32 y = 0; y < h; ++y) r->rows[y] = r->out.scanLine(int(y));
  png_read_image(png, r->rows.data());
  png_read_end(png, nullptr);
  png_destroy_read_struct(&png, &info, nullptr);
  return ToBitmap(r->out);
}

}  // namespace vistrola::imaging
