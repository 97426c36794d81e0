// JPEG through libjpeg(-turbo), decoding straight into the bitmap's scan lines.
#include <csetjmp>
#include <cstdio>
#include <memory>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/limits.h"

namespace vistrola::imaging {
namespace {

struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  int code = 0;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
  auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
  err->code = cinfo->err->msg_code;
  std::longjmp(err->jump, 1);
}
void OnMessage(j_common_ptr, int) {}  // corrupt-data warnings: keep what decodes

// Pixels per byte of compressed data above which a declared size is not believed.
constexpr double kJpegMaxPixelsPerByte = 32768;

// Everything between setjmp and longjmp lives in this struct so no C++ object
// with a destructor is skipped by the jump.
struct Session {
  jpeg_decompress_struct cinfo{};
  ErrorManager err;
  Bitmap out;
  std::vector<uint8_t> row;
  Session() {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = OnError;
    err.pub.emit_message = OnMessage;
  }
};

void ConvertCmykRow(const uint8_t *src, QRgb *dst, int width, bool inverted) {
  for (int x = 0; x < width; ++x, src += 4) {
    int c = src[0], m = src[1], y = src[2], k = src[3];
    if (!inverted) c = 255 - c, m = 255 - m, y = 255 - y, k = 255 - k;
    // Inverted (Adobe) samples hold 255 - ink, so the colour is sample * (255 - K ink) / 255.
    dst[x] = qRgb((c * k + 127) / 255, (m * k + 127) / 255, (y * k + 127) / 255);
  }
}

Bitmap Decode(Bytes data, QSize box, QSize *full_size) {
  if (data.size() < 4) throw DecodeError("JPEG error #" + std::to_string(JERR_INPUT_EMPTY));
  auto s = std::make_unique<Session>();
  if (setjmp(s->err.jump)) {
    int code = s->err.code;
    jpeg_destroy_decompress(&s->cinfo);
    throw DecodeError("JPEG error #" + std::to_string(code));
  }
  jpeg_create_decompress(&s->cinfo);
  jpeg_mem_src(&s->cinfo, data.data(), static_cast<unsigned long>(data.size()));
  jpeg_read_header(&s->cinfo, TRUE);
  jpeg_decompress_struct &ci = s->cinfo;
  if (full_size) *full_size = QSize(int(ci.image_width), int(ci.image_height));
  try {
    CheckDimensions(ci.image_width, ci.image_height, data.size(), kJpegMaxPixelsPerByte, "JPEG");
  } catch (...) {
    jpeg_destroy_decompress(&ci);
    throw;
  }
  const bool cmyk = ci.jpeg_color_space == JCS_CMYK || ci.jpeg_color_space == JCS_YCCK;
  ci.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
  if (box.isValid() && box.width() > 0 && box.height() > 0) {
    // Smallest M/8 whose output still covers the box.
    for (int m = 1; m <= 8; ++m) {
      ci.scale_num = m;
      ci.scale_denom = 8;
      jpeg_calc_output_dimensions(&ci);
      if (int(ci.output_width) >= box.width() && int(ci.output_height) >= box.height()) break;
    }
  }
  jpeg_start_decompress(&ci);
  Bitmap &out = s->out;
  out = Bitmap(int(ci.output_width), int(ci.output_height), kBitmapFormat);
  if (out.isNull()) {
    jpeg_destroy_decompress(&ci);
    throw DecodeError("Cannot load image. Not enough memory for the JPEG image.");
  }
  std::vector<uint8_t> &row = s->row;
  if (cmyk) row.resize(size_t(ci.output_width) * 4);
  while (ci.output_scanline < ci.output_height) {
    int y = int(ci.output_scanline);
    JSAMPROW dest = cmyk ? row.data() : reinterpret_cast<JSAMPROW>(out.scanLine(y));
    jpeg_read_scanlines(&ci, &dest, 1);
    if (cmyk)
      ConvertCmykRow(row.data(), reinterpret_cast<QRgb *>(out.scanLine(y)), int(ci.output_width),
                     ci.saw_Adobe_marker);
  }
  jpeg_finish_decompress(&ci);
  jpeg_destroy_decompress(&ci);
  return std::move(out);
}

}  // namespace

Bitmap DecodeJpeg(Bytes data) { return Decode(data, QSize(), nullptr); }

Bitmap DecodeJpegScaled(Bytes data, QSize box, QSize *full_size) { return Decode(data, box, full_size); }

}  // namespace vistrola::imaging
