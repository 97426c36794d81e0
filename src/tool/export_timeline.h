#pragma once
// What the export asks of a show's timeline: the picture on screen at a
// moment, the sound mixed so far, and where the slides begin. The export
// walks it forward in steps of one frame on virtual time.
#include <QImage>
#include <cstdint>
#include <string>
#include <vector>

namespace vistrola {

class ExportTimeline {
 public:
  virtual ~ExportTimeline() = default;

  // The whole timeline's length as far as it is known before it plays (an
  // estimate where slides wait for sounds); 0 when unknown. For progress only.
  virtual int64_t EstimatedDurationUs() const = 0;

  // Plays the timeline up to timeUs (never earlier than the time before) and
  // puts the picture on screen at that moment into frame, at the export's
  // size. False when the show has ended by then, or on an error (Error()).
  virtual bool FrameAt(int64_t timeUs, QImage &frame) = 0;

  // Samples a second of the sound track, interleaved stereo float; 0: the
  // timeline has no sound.
  virtual int AudioRate() const = 0;
  // Appends the samples mixed since the last call, up to the current time,
  // to pcm; returns the position of the first of them (samples from time 0).
  virtual int64_t TakeAudio(std::vector<float> &pcm) = 0;

  // The slide on screen: its index in the show, its place among the slides
  // the export shows (1 first) and when it came; index -1 before the first.
  struct SlideMark {
    int index = -1;
    int ordinal = 0;
    int64_t startUs = 0;
  };
  virtual SlideMark CurrentSlide() const = 0;
  // How many slides the export shows, as far as known beforehand.
  virtual int SlidesToShow() const = 0;

  // Why FrameAt failed; empty when it simply reached the end.
  virtual std::string Error() const { return {}; }
};

}  // namespace vistrola
