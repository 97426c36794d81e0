/*
 * Prepares a show for one run and plays it. ApplyRunSettings folds stored settings and
 * command-line overrides into the slides. Play then builds the scheduler, the optional audio, the
 * window, the prefetcher and the sequencer in that order and runs the window's loop. Afterwards it
 * closes video and sound before marking the show not playing.
 */
#include "presentation/play.h"

#include "platform/scheduler.h"
#include "presentation/presentation_window.h"
#include "presentation/show_sequencer.h"
#include "presentation/show_sound_control.h"
#include "presentation/slide_prefetcher.h"
#include "show/slide_show.h"

namespace vistrola {

bool ApplyRunSettings(TSlideShow &show, const PlayOptions &options, bool *silenced) {
  bool silent = false;
  bool hideMouseCursor = true;
  if (options.screenSaver) {
    // Stored settings count only in a screen-saver run; otherwise sound is on and the cursor hides
    // unless the overrides below say otherwise.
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
    // A slide waiting for Enter cannot advance in a screen saver, where input ends the show, so it
    // becomes a timed slide of kKeyWaitMs.
    if (options.screenSaver && slide.Duration == sdEnterPressed) {
      slide.Duration = sdTimeElapsed;
      slide.Additional_Time = kKeyWaitMs;
    }
  }
  if (silenced) *silenced = silent;
  // A windowed run or a show that keeps its cursor visible always shows the pointer.
  return hideMouseCursor && !show.KeepCursorVisible && !options.windowed;
}

int Play(TSlideShow &show, const PlayOptions &options) {
  show.NumberSlides();
  WindowOptions wo;
  wo.screenSaver = options.screenSaver;
  wo.windowed = options.windowed;
  wo.hostWindow = options.hostWindow;
  bool silent = false;
  wo.hideCursor = ApplyRunSettings(show, options, &silent);
  wo.aspectRatio = show.AspectRatio;

  SequencerOptions so;
  so.startIndex = options.startIndex;
  so.screenSaver = options.screenSaver;
  so.repeatShow = options.screenSaver || (!options.noLoop && show.LoopShow);

  int result = 1;
  {
    std::unique_ptr<Scheduler> scheduler = CreateEventLoopScheduler();
    // Sounds play unless a screen-saver run is silenced by the settings.
    std::unique_ptr<ShowAudio> audio;
    SlideSoundControl *sounds = options.sounds;
    if (!sounds && !silent) {
      audio = std::make_unique<ShowAudio>(*scheduler, options.fetch);
      sounds = &audio->Control();
    }
    PresentationWindow window(wo);
    if (audio) window.Video().SetSoundtrack(&audio->Engine());
    if (options.onWindow) options.onWindow(window);
    SlidePrefetcher prefetcher(*scheduler, options.fetch, options.extractionFolder, nullptr);
    {
      // The sequencer's own scope ends before video and sounds close, while the window, prefetcher
      // and scheduler still exist.
      ShowSequencer sequencer({&show}, window, prefetcher, sounds, *scheduler, so);
      result = window.Exec(sequencer);
    }
    window.Video().Close();
    if (sounds) {
      sounds->ReleaseSounds();
      sounds->StopAudio();
    }
  }
  show.SetPlaying(false);
  return result;
}

}  // namespace vistrola
