#include "presentation/play.h"

#include "platform/scheduler.h"
#include "presentation/presentation_window.h"
#include "presentation/show_sequencer.h"
#include "presentation/slide_prefetcher.h"
#include "show/slide_show.h"

namespace vistrola {

bool ApplyRunSettings(TSlideShow &show, const PlayOptions &options) {
  bool silent = false;
  bool hideMouseCursor = true;
  if (options.screenSaver) {
    PlayerSettings settings = options.settings ? options.settings->Read() : SettingsStore().Read();
    silent = settings.Silent;
    hideMouseCursor = settings.HideMouseCursor;
    for (int i = 0; i < show.SlideCount(); ++i) {
      TSlide &slide = *show.SlideAt(i);
      if (silent) {
        slide.ForeSound.Play_Sound = 0;
        slide.BackSound.Play_Sound = 0;
      }
      if (slide.Duration == sdEnterPressed) {
        slide.Duration = sdTimeElapsed;
        slide.Additional_Time = 5000;
      }
    }
  }
  return hideMouseCursor && !show.KeepCursorVisible && !options.windowed;
}

int Play(TSlideShow &show, const PlayOptions &options) {
  show.NumberSlides();
  WindowOptions wo;
  wo.screenSaver = options.screenSaver;
  wo.windowed = options.windowed;
  wo.hostWindow = options.hostWindow;
  wo.hideCursor = ApplyRunSettings(show, options);
  wo.aspectRatio = show.AspectRatio;

  SequencerOptions so;
  so.startIndex = options.startIndex;
  so.screenSaver = options.screenSaver;
  so.repeatShow = options.screenSaver || (!options.noLoop && show.LoopShow);

  int result = 1;
  {
    std::unique_ptr<Scheduler> scheduler = CreateEventLoopScheduler();
    PresentationWindow window(wo);
    if (options.onWindow) options.onWindow(window);
    SlidePrefetcher prefetcher(*scheduler, options.fetch, options.extractionFolder, nullptr);
    ShowSequencer sequencer({&show}, window, prefetcher, options.sounds, *scheduler, so);
    result = window.Exec(sequencer);
  }
  if (options.sounds) {
    options.sounds->ReleaseSounds();
    options.sounds->StopAudio();
  }
  show.SetPlaying(false);
  return result;
}

}  // namespace vistrola
