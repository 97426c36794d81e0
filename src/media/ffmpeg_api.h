#pragma once
// FFmpeg, loaded the first time a video or a sound is opened. Linking it brings
// well over a hundred shared libraries into every start of the player and the
// tool; loading it on demand keeps those starts fast.
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/pixdesc.h>
#include <libswresample/swresample.h>
#include <libswscale/swscale.h>
}

// Encoding (export to video).
extern "C" {
#include <libavutil/audio_fifo.h>
#include <libavutil/samplefmt.h>
}

namespace vistrola {

struct FfmpegApi {
  bool loaded = false;
  std::string error;  // why loading failed

#define VISTROLA_FFMPEG_FUNCTIONS(X)                                                              \
  X(av_find_best_stream) X(av_frame_alloc) X(av_frame_free) X(av_log_set_level)                  \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_pix_fmt_desc_get) X(av_read_frame) \
  X(av_strerror) X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2)              \
  X(avcodec_parameters_to_context) X(avcodec_receive_frame) X(avcodec_send_packet)               \
  X(avformat_alloc_context) X(avformat_close_input) X(avformat_find_stream_info)                 \
  X(avformat_open_input) X(sws_freeContext) X(sws_getCachedContext) X(sws_getCoefficients)        \
  X(sws_getColorspaceDetails) X(sws_scale) X(sws_setColorspaceDetails)                          \
  X(av_channel_layout_default) X(av_channel_layout_uninit) X(av_free) X(av_frame_unref)          \
  X(av_get_bytes_per_sample) X(av_malloc) X(av_sample_fmt_is_planar) X(av_seek_frame)            \
  X(avcodec_flush_buffers) X(avio_alloc_context) X(avio_context_free) X(swr_alloc_set_opts2)     \
  X(swr_convert) X(swr_free) X(swr_init)
#define VISTROLA_FFMPEG_POINTER(name) decltype(&::name) name = nullptr;
  VISTROLA_FFMPEG_FUNCTIONS(VISTROLA_FFMPEG_POINTER)

  // Encoding: a verdict of its own, so that a machine whose FFmpeg lacks a
  // piece only the export needs still plays videos.
  bool encodingLoaded = false;
  std::string encodingError;
#define VISTROLA_FFMPEG_ENCODING_FUNCTIONS(X)                                              \
  X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_read) X(av_audio_fifo_size) \
  X(av_audio_fifo_write) X(av_dict_free) X(av_dict_set) X(av_frame_get_buffer)             \
  X(av_frame_make_writable) X(av_interleaved_write_frame) X(av_packet_rescale_ts)          \
  X(av_write_trailer) X(avcodec_find_encoder_by_name) X(avcodec_parameters_from_context)   \
  X(avcodec_receive_packet) X(avcodec_send_frame) X(avformat_alloc_output_context2)        \
  X(avformat_free_context) X(avformat_new_stream) X(avformat_write_header) X(avio_closep)  \
  X(avio_open) X(swr_get_out_samples)
  VISTROLA_FFMPEG_ENCODING_FUNCTIONS(VISTROLA_FFMPEG_POINTER)
#undef VISTROLA_FFMPEG_POINTER
};

// The process-wide FFmpeg, loaded on the first call (thread-safe); check
// `loaded` before using the decoding functions, `encodingLoaded` before the
// encoding ones.
const FfmpegApi &Ff();

}  // namespace vistrola
