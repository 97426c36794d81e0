#pragma once
// The first frame of a video file as a slide picture.
#include <string_view>

#include "gfx/bitmap.h"

namespace vistrola {

// Always returns 1 and leaves a bitmap in `picture`: the first frame; an empty
// bitmap when the video has no decodable first frame; a 60 x 60 blue square when
// the file cannot be opened as a video, with the reason in LastPictureError.
int CreateVideoThumbnail(std::string_view file_name, Bitmap &picture);

}  // namespace vistrola
