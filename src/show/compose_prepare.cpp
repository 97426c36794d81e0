/*
 * Prepares and composes a slide the way the presentation shows it. A copy of the slide gets the
 * style sheet, and SlideFilesOf hands its file names to a TImageLoadThread that reads the picture
 * bytes. A failed read adds a notice caption to the copy. The bytes then reach Compose through an
 * in-memory read-only stream.
 */
#include "show/compose_prepare.h"

#include <QBuffer>

#include "show/slide_show.h"

namespace vistrola {

SlideFiles SlideFilesOf(const TSlide &copy) {
  SlideFiles f;
  f.picture = copy.FileName;
  f.pictureNamePart = copy.FileNamePart();
  f.useTexture = copy.Background.Use_Texture;
  f.texture = copy.Background.Texture;
  f.fore = {bool(copy.ForeSound.Play_Sound), copy.ForeSound.FileName, copy.ForeSound.FileNamePart()};
  f.back = {bool(copy.BackSound.Play_Sound), copy.BackSound.FileName, copy.BackSound.FileNamePart()};
  return f;
}

void AddMissingPictureCaption(TSlide &copy, int canvasWidth) {
  TSlideCaption c = copy.NewCaption();
  c.Lines = {"Image file " + copy.FileName + " could not be found."};
  c.FontSize = 16;
  // Half the target width, truncated to int16_t.
  c.Width = int16_t(canvasWidth / 2);
  c.BackColor = 0x00FFFF;
  c.HorzPlacement = 1;
  c.VertPlacement = 1;
  copy.Captions.push_back(std::move(c));
}

}  // namespace vistrola

namespace vistrola {

std::unique_ptr<TSlide> ComposeAsPresented(TSlideShow &show, int index, Bitmap &target, QRegion *region,
                                           uint8_t flags, const ArchiveFetch *fetch, const Clock *clock,
                                           int *loadResult, Bitmap *drawnPicture, std::string *error) {
  auto copy = std::make_unique<TSlide>(&show);
  copy->ApplyStyleSheet(*show.SlideAt(index), show.StyleSheet, false);
  QByteArray bytes;
  int result = 0;
  {
    // The inner scope destroys the worker as soon as its result and output have been taken.
    TImageLoadThread worker(SlideFilesOf(*copy), fetch);
    result = worker.Wait();
    bytes = worker.TakeOutput();
  }
  if (loadResult) *loadResult = result;
  if (result != 0) AddMissingPictureCaption(*copy, target.width());
  QBuffer stream(&bytes);
  stream.open(QIODevice::ReadOnly);
  try {
    // Empty bytes pass no stream, leaving the picture to Compose's own loading.
    Compose(*copy, show.ScreenSize, target, flags, region, bytes.isEmpty() ? nullptr : &stream, &show, clock,
            drawnPicture);
  } catch (const std::exception &e) {
    // With no error string the exception is rethrown; with one, the copy is still returned,
    // holding whatever was drawn before the throw.
    if (!error) throw;
    *error = e.what();
  }
  return copy;
}

}  // namespace vistrola
