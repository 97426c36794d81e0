#include "show/compose_prepare.h"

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
  c.Width = int16_t(canvasWidth / 2);
  c.BackColor = 0x00FFFF;
  c.HorzPlacement = 1;
  c.VertPlacement = 1;
  copy.Captions.push_back(std::move(c));
}

}  // namespace vistrola
