#include "presentation/play.h"

#include "presentation/slide_prep_form.h"
#include "show/slide_show.h"

namespace vistrola {

int Play(TSlideShow &show, const PlayOptions &options) {
  show.NumberSlides();
  PresentationOptions po;
  po.screenSaver = options.screenSaver;
  po.windowed = options.windowed;
  po.hostWindow = options.hostWindow;
  po.fetch = options.fetch;
  po.extractionFolder = options.extractionFolder;
  po.sounds = options.sounds;
  po.repeatShow = options.noLoop ? false : show.LoopShow != 0;
  if (options.screenSaver) po.repeatShow = true;

  bool silent = false;
  bool hideMouseCursor = true;
  if (options.screenSaver) {
    PlayerSettings settings = options.settings ? options.settings->Read() : SettingsStore().Read();
    silent = settings.Silent;
    hideMouseCursor = settings.HideMouseCursor;
  }
  silent = options.silent.value_or(silent);
  hideMouseCursor = options.hideMouseCursor.value_or(hideMouseCursor);
  for (int i = 0; i < show.SlideCount(); ++i) {
    TSlide &slide = *show.SlideAt(i);
    if (silent) {
      slide.ForeSound.Play_Sound = 0;
      slide.BackSound.Play_Sound = 0;
    }
    if (options.screenSaver && slide.Duration == sdEnterPressed) {
      slide.Duration = sdTimeElapsed;
      slide.Additional_Time = 5000;
    }
  }
  po.hideCursor = hideMouseCursor && !show.KeepCursorVisible && !options.windowed;
  show.SetPlaying(true);
  int result = 1;
  {
    TSlidePrepForm window({&show}, options.startIndex, po);
    if (options.onWindow) options.onWindow(window);
    result = window.Exec();
  }
  if (options.sounds) options.sounds->ReleaseSounds();
  show.SetPlaying(false);
  return result;
}

}  // namespace vistrola
