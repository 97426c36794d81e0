/*
 * Produces a slide picture from the first frame of a video file. FirstFrame opens the resolved
 * file, decodes one frame, converts it to ARGB32 and then to the bitmap format, and reports
 * failures as thrown strings. CreateVideoThumbnail turns a thrown text into the last picture error
 * and a blue 60 x 60 placeholder. A video with no decodable frame, or with a frame of a size that
 * is not allowed, gives an empty bitmap instead.
 */
#include "media/video_thumbnail.h"

#include <string>

#include "media/ffmpeg_api.h"

#include "media/ffmpeg_util.h"
#include "media/picture_loading.h"
#include "platform/paths.h"

namespace vistrola {

// Shared with picture loading; defined there.
void SetLastPictureError(std::string text);

namespace {

constexpr int kPlaceholderSize = 60;
// After this many packets without a frame the decoder gives up; FirstFrame then returns false,
// which leaves an empty bitmap.
constexpr int kMaxPacketsForFirstFrame = 2000;

// Returns true when a frame was decoded into `picture`, false when the video
// has none; throws the failure text otherwise.
bool FirstFrame(const std::string &path, Bitmap &picture) {
  VideoStreamDecoder video;
  switch (video.Open(path)) {
    case VideoStreamDecoder::OpenResult::kOk: break;
    case VideoStreamDecoder::OpenResult::kCannotOpen: throw std::string("Unable to open file to create thumbnail.");
    case VideoStreamDecoder::OpenResult::kNoVideoStream: throw std::string("Audio file--unsupported");
    case VideoStreamDecoder::OpenResult::kNoDecoder:
      throw std::string("Error on frame open; unable to create thumbnail");
  }
  const AVFrame *frame = video.NextFrame(kMaxPacketsForFirstFrame);
  if (!frame) return false;
  const QSize size(frame->width, frame->height);
  if (!VideoFrameSizeAllowed(size.width(), size.height())) return false;
  SwsContext *sws = nullptr;
  QImage img = ConvertVideoFrame(frame, size, QImage::Format_ARGB32, sws);
  // The conversion context serves only this one frame, so it is freed right after it.
  Ff().sws_freeContext(sws);
  if (img.isNull()) throw std::string("Unable to open a DIB for drawing; unable to create thumbnail");
  picture = img.convertToFormat(kBitmapFormat);
  return true;
}

}  // namespace

int CreateVideoThumbnail(std::string_view file_name, Bitmap &picture) {
  // Built locally and assigned only at the end, so `picture` is replaced on every path.
  Bitmap result;
  try {
    if (!FirstFrame(ResolveOnDisk(file_name), result)) result = Bitmap();
  } catch (const std::string &text) {
    SetLastPictureError(text);
    result = Bitmap(kPlaceholderSize, kPlaceholderSize, kBitmapFormat);
    result.fill(qRgb(0, 0, 255));
  }
  picture = result;
  // The result does not depend on the outcome; the caller tells the cases apart by the bitmap:
  // empty, the frame, or the placeholder.
  return 1;
}

}  // namespace vistrola
