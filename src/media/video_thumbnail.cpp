#include "media/video_thumbnail.h"

#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include "media/picture_loading.h"
#include "platform/paths.h"

namespace vistrola {

// Shared with picture loading; defined there.
void SetLastPictureError(std::string text);

namespace {

constexpr int kPlaceholderSize = 60;
constexpr int64_t kMaxFramePixels = int64_t{1} << 26;
constexpr int kMaxPacketsForFirstFrame = 2000;

struct Resources {
  AVFormatContext *format = nullptr;
  AVCodecContext *codec = nullptr;
  AVFrame *frame = nullptr;
  AVPacket *packet = nullptr;
  SwsContext *sws = nullptr;
  ~Resources() {
    sws_freeContext(sws);
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }
};

// Returns true when a frame was decoded into `picture`, false when the video
// has none; throws the failure text otherwise.
bool FirstFrame(const std::string &path, Bitmap &picture) {
  Resources r;
  if (avformat_open_input(&r.format, path.c_str(), nullptr, nullptr) < 0)
    throw std::string("Unable to open file to create thumbnail.");
  if (avformat_find_stream_info(r.format, nullptr) < 0) throw std::string("Unable to open file to create thumbnail.");
  const AVCodec *decoder = nullptr;
  int stream = av_find_best_stream(r.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (stream < 0) throw std::string("Audio file--unsupported");
  r.codec = decoder ? avcodec_alloc_context3(decoder) : nullptr;
  if (!r.codec || avcodec_parameters_to_context(r.codec, r.format->streams[stream]->codecpar) < 0 ||
      avcodec_open2(r.codec, decoder, nullptr) < 0)
    throw std::string("Error on frame open; unable to create thumbnail");
  r.frame = av_frame_alloc();
  r.packet = av_packet_alloc();
  if (!r.frame || !r.packet) throw std::string("Error on frame open; unable to create thumbnail");
  bool got = false, flushing = false;
  for (int n = 0; !got && n < kMaxPacketsForFirstFrame; ++n) {
    if (!flushing) {
      int rc = av_read_frame(r.format, r.packet);
      if (rc < 0) {
        flushing = true;
        avcodec_send_packet(r.codec, nullptr);
      } else {
        if (r.packet->stream_index == stream) avcodec_send_packet(r.codec, r.packet);
        av_packet_unref(r.packet);
      }
    }
    int rc = avcodec_receive_frame(r.codec, r.frame);
    if (rc == 0) got = true;
    else if (rc == AVERROR_EOF || (flushing && rc != AVERROR(EAGAIN))) break;
  }
  if (!got) return false;
  const int w = r.frame->width, h = r.frame->height;
  if (w <= 0 || h <= 0 || int64_t(w) * h > kMaxFramePixels) return false;
  r.sws = sws_getContext(w, h, AVPixelFormat(r.frame->format), w, h, AV_PIX_FMT_BGRA, SWS_POINT, nullptr,
                         nullptr, nullptr);
  if (!r.sws) throw std::string("Unable to open a DIB for drawing; unable to create thumbnail");
  QImage img(w, h, QImage::Format_ARGB32);
  if (img.isNull()) throw std::string("Unable to open a DIB for drawing; unable to create thumbnail");
  uint8_t *dst[4] = {img.bits(), nullptr, nullptr, nullptr};
  int stride[4] = {int(img.bytesPerLine()), 0, 0, 0};
  sws_scale(r.sws, r.frame->data, r.frame->linesize, 0, h, dst, stride);
  picture = img.convertToFormat(kBitmapFormat);
  return true;
}

}  // namespace

int CreateVideoThumbnail(std::string_view file_name, Bitmap &picture) {
  Bitmap result;
  try {
    av_log_set_level(AV_LOG_QUIET);
    if (!FirstFrame(ResolveOnDisk(file_name), result)) result = Bitmap();
  } catch (const std::string &text) {
    SetLastPictureError(text);
    result = Bitmap(kPlaceholderSize, kPlaceholderSize, kBitmapFormat);
    result.fill(qRgb(0, 0, 255));
  }
  picture = result;
  return 1;
}

}  // namespace vistrola
