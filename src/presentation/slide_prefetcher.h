#pragma once
// Prepares the next slide on a worker thread: fetches its files from the show
// archive, decodes, resamples and composes it at the canvas size through the
// one compose path, and, for a zoom, lays out its predecessor. The sequencer's
// thread only takes the finished picture.
//
// Threads: every method is called on the sequencer's thread; the worker reads
// the show (never writes it), uses the fetch callback and deletes the
// pictures it extracted. At most one worker runs; the destructor waits for it.
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "media/image_load_thread.h"
#include "platform/scheduler.h"
#include "presentation/slide_stage.h"

namespace vistrola {

class Clock;

// Slide index of show composed as the presentation shows it, over base (null
// base: black), whose pixels it takes over. Any thread. fetch may be null; extractionFolder: where
// fetched pictures land, emptied of them afterwards ("" for none).
std::unique_ptr<PreparedSlide> PrepareSlide(TSlideShow &show, int index, QSize size, Bitmap base,
                                            const ArchiveFetch *fetch, const std::string &extractionFolder,
                                            const Clock *dateClock);

class SlidePrefetcher final : public SlideSource {
 public:
  // scheduler: where ready notices are posted. fetch and dateClock are not
  // owned and may be null; they must outlive the prefetcher.
  SlidePrefetcher(Scheduler &scheduler, const ArchiveFetch *fetch, std::string extractionFolder,
                  const Clock *dateClock);
  ~SlidePrefetcher() override;

  void Request(TSlideShow &show, int index, QSize size, Bitmap base) override;
  bool HasRequest() const override { return thread_.joinable() || result_ != nullptr; }
  bool Ready() const override;
  void WhenReady(std::function<void()> fn) override;
  std::unique_ptr<PreparedSlide> Take() override;
  void Cancel() override;

 private:
  Scheduler &scheduler_;
  const ArchiveFetch *fetch_;
  std::string extractionFolder_;
  const Clock *dateClock_;

  mutable std::mutex mutex_;
  bool done_ = false;
  std::unique_ptr<PreparedSlide> result_;
  std::function<void()> whenReady_;
  std::thread thread_;
};

}  // namespace vistrola
