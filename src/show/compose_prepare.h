#pragma once
// The pieces the presentation uses around Compose when it prepares the next
// slide: what the preparation worker needs of the slide copy, and the notice
// caption for a picture that could not be read.
#include "media/image_load_thread.h"
#include "show/slide.h"

namespace vistrola {

// The files of a slide copy (style sheet already applied) for TImageLoadThread.
SlideFiles SlideFilesOf(const TSlide &copy);

// Adds the yellow "Image file ... could not be found." caption, centred on the
// canvas and half its width, to the slide copy.
void AddMissingPictureCaption(TSlide &copy, int canvasWidth);

}  // namespace vistrola
