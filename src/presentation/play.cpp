#include "presentation/play.h"

#include "presentation/show_sound_control.h"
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
  po.repeatShow = options.noLoop ? false : show.LoopShow != 0;
  if (options.screenSaver) po.repeatShow = true;

  bool silent = false;
  bool hideMouseCursor = true;
  if (options.screenSaver) {
    PlayerSettings settings = options.settings ? options.settings->Read() : SettingsStore().Read();
    silent = settings.Silent;
    hideMouseCursor = settings.HideMouseCursor;
  }
  for (int i = 0; i < show.SlideCount(); ++i) {
    TSlide &slide = *show.SlideAt(i);
    if (!options.screenSaver) break;
    if (silent) {
      slide.ForeSound.Play_Sound = 0;
      slide.BackSound.Play_Sound = 0;
    }
    if (slide.Duration == sdEnterPressed) {
      slide.Duration = sdTimeElapsed;
      slide.Additional_Time = 5000;
    }
  }
  // Sounds play unless a screen-saver run is silenced by the settings.
  std::unique_ptr<ShowAudio> audio;
  SlideSoundControl *sounds = options.sounds;
  if (!sounds && !silent) {
    audio = std::make_unique<ShowAudio>(options.fetch);
    sounds = &audio->Control();
  }
  po.sounds = sounds;
  po.hideCursor = hideMouseCursor && !show.KeepCursorVisible && !options.windowed;
  show.SetPlaying(true);
  int result = 1;
  {
    TSlidePrepForm window({&show}, options.startIndex, po);
    if (audio) window.Animate1.SetSoundtrack(&audio->Engine());
    if (options.onWindow) options.onWindow(window);
    result = window.Exec();
  }
  if (sounds) sounds->StopAudio();
  show.SetPlaying(false);
  return result;
}

}  // namespace vistrola
