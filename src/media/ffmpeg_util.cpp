#include "media/ffmpeg_util.h"

#include "media/ffmpeg_api.h"

namespace vistrola {

bool VideoFrameSizeAllowed(int width, int height) {
  return width > 0 && height > 0 && int64_t{width} * height <= kMaxVideoFramePixels;
}

std::string FfmpegErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (Ff().av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

VideoStreamDecoder::~VideoStreamDecoder() { Close(); }

int VideoStreamDecoder::InterruptCallback(void *opaque) {
  const auto *self = static_cast<const VideoStreamDecoder *>(opaque);
  return self->abort_ && self->abort_->load(std::memory_order_relaxed) ? 1 : 0;
}

VideoStreamDecoder::OpenResult VideoStreamDecoder::Open(const std::string &path, const std::atomic<bool> *abort) {
  Close();
  if (!Ff().loaded) {
    detail_ = Ff().error;
    return OpenResult::kCannotOpen;
  }
  // The library's own diagnostics would go to stderr for every damaged file.
  Ff().av_log_set_level(AV_LOG_QUIET);
  abort_ = abort;
  format_ = Ff().avformat_alloc_context();
  if (!format_) return OpenResult::kCannotOpen;
  format_->interrupt_callback.callback = &InterruptCallback;
  format_->interrupt_callback.opaque = this;
  int rc = Ff().avformat_open_input(&format_, path.c_str(), nullptr, nullptr);  // frees format_ on failure
  if (rc < 0) {
    detail_ = FfmpegErrorText(rc);
    return OpenResult::kCannotOpen;
  }
  rc = Ff().avformat_find_stream_info(format_, nullptr);
  if (rc < 0) {
    detail_ = FfmpegErrorText(rc);
    Close();
    return OpenResult::kCannotOpen;
  }
  const AVCodec *decoder = nullptr;
  const int index = Ff().av_find_best_stream(format_, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (index < 0) {
    Close();
    return OpenResult::kNoVideoStream;
  }
  stream_ = format_->streams[index];
  codec_ = decoder ? Ff().avcodec_alloc_context3(decoder) : nullptr;
  frame_ = Ff().av_frame_alloc();
  packet_ = Ff().av_packet_alloc();
  if (!codec_ || !frame_ || !packet_ || Ff().avcodec_parameters_to_context(codec_, stream_->codecpar) < 0 ||
      (rc = Ff().avcodec_open2(codec_, decoder, nullptr)) < 0) {
    if (rc < 0) detail_ = FfmpegErrorText(rc);
    Close();
    return OpenResult::kNoDecoder;
  }
  // Everything else in the file (sound, subtitles) is not ours to read here.
  for (unsigned i = 0; i < format_->nb_streams; ++i)
    if (int(i) != index) format_->streams[i]->discard = AVDISCARD_ALL;
  return OpenResult::kOk;
}

const AVFrame *VideoStreamDecoder::NextFrame(int max_packets) {
  if (!codec_) return nullptr;
  int packets = 0;
  for (;;) {
    const int rc = Ff().avcodec_receive_frame(codec_, frame_);
    if (rc == 0) return frame_;
    // EOF after draining, or a decoder that cannot go on.
    if (rc != AVERROR(EAGAIN) || draining_) return nullptr;
    if (packets++ >= max_packets) return nullptr;
    if (Ff().av_read_frame(format_, packet_) < 0) {
      // End of file, a damaged tail or an abort: hand out what the decoder holds.
      draining_ = true;
      Ff().avcodec_send_packet(codec_, nullptr);
      continue;
    }
    // A packet the decoder rejects (damaged data) is dropped; the next may decode.
    if (packet_->stream_index == stream_->index) Ff().avcodec_send_packet(codec_, packet_);
    Ff().av_packet_unref(packet_);
  }
}

void VideoStreamDecoder::Close() {
  Ff().av_packet_free(&packet_);
  Ff().av_frame_free(&frame_);
  Ff().avcodec_free_context(&codec_);
  Ff().avformat_close_input(&format_);
  stream_ = nullptr;
  draining_ = false;
}

QImage ConvertVideoFrame(const AVFrame *frame, QSize size, QImage::Format format, SwsContext *&sws) {
  if (!frame || !frame->data[0] || !VideoFrameSizeAllowed(frame->width, frame->height) ||
      !VideoFrameSizeAllowed(size.width(), size.height()))
    return QImage();
  if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32) return QImage();
  const auto source_format = AVPixelFormat(frame->format);
  const AVPixFmtDescriptor *desc = Ff().av_pix_fmt_desc_get(source_format);
  if (!desc) return QImage();
  // AV_PIX_FMT_RGB32 is 0xAARRGGBB in native byte order, as QImage keeps it.
  const bool same_size = size == QSize(frame->width, frame->height);
  sws = Ff().sws_getCachedContext(sws, frame->width, frame->height, source_format, size.width(), size.height(),
                             AV_PIX_FMT_RGB32, same_size ? SWS_POINT : SWS_BILINEAR, nullptr, nullptr, nullptr);
  if (!sws) return QImage();
  if (!(desc->flags & AV_PIX_FMT_FLAG_RGB)) {
    // The pixel format alone does not say everything: take range and matrix
    // from the frame where it states them.
    int *inverse_table = nullptr, *table = nullptr;
    int source_range = 0, target_range = 0, brightness = 0, contrast = 0, saturation = 0;
    if (Ff().sws_getColorspaceDetails(sws, &inverse_table, &source_range, &table, &target_range, &brightness, &contrast,
                                 &saturation) >= 0) {
      if (frame->color_range == AVCOL_RANGE_JPEG) source_range = 1;
      const int space = frame->colorspace == AVCOL_SPC_UNSPECIFIED ? SWS_CS_DEFAULT : int(frame->colorspace);
      Ff().sws_setColorspaceDetails(sws, Ff().sws_getCoefficients(space), source_range, table, target_range, brightness,
                               contrast, saturation);
    }
  }
  QImage image(size, format);
  if (image.isNull()) return QImage();
  uint8_t *dst[4] = {image.bits(), nullptr, nullptr, nullptr};
  int stride[4] = {int(image.bytesPerLine()), 0, 0, 0};
  if (Ff().sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride) <= 0) return QImage();
  if (format == QImage::Format_RGB32 && (desc->flags & AV_PIX_FMT_FLAG_ALPHA)) {
    // RGB32 promises opaque pixels; a source with alpha would break that.
    for (int y = 0; y < image.height(); ++y) {
      auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
      for (int x = 0; x < image.width(); ++x) line[x] |= 0xff000000u;
    }
  }
  return image;
}

}  // namespace vistrola
