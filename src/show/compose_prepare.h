#pragma once
// The pieces the presentation uses around Compose when it prepares the next
// slide: what the preparation worker needs of the slide copy, and the notice
// caption for a picture that could not be read.
#include <QRegion>
#include <memory>

#include "media/image_load_thread.h"
#include "show/compose.h"
#include "show/slide.h"

namespace vistrola {

// The files of a slide copy (style sheet already applied) for TImageLoadThread.
SlideFiles SlideFilesOf(const TSlide &copy);

// Adds the yellow "Image file ... could not be found." caption, centred on the
// canvas and half its width, to the slide copy.
void AddMissingPictureCaption(TSlide &copy, int canvasWidth);

// Slide index of the show drawn over target as the presentation draws it: the
// style sheet applied to a copy, its picture read by the preparation worker
// (fetch: the show archive, may be null), the notice caption when that fails,
// then Compose. Returns the composed copy (its geometry as laid out); the
// worker's result (0 read, 1 failed) goes to loadResult, the picture as drawn
// to drawnPicture (both may be null). Throws what Compose throws unless error
// is given: then the slide keeps what was drawn and error says why it stopped.
// Any thread; the show is only read.
std::unique_ptr<TSlide> ComposeAsPresented(TSlideShow &show, int index, Bitmap &target, QRegion *region,
                                           uint8_t flags = kComposeAll, const ArchiveFetch *fetch = nullptr,
                                           const Clock *clock = nullptr, int *loadResult = nullptr,
                                           Bitmap *drawnPicture = nullptr, std::string *error = nullptr);

}  // namespace vistrola
