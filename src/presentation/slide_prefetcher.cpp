/*
 * Composes a slide off the caller's thread and hands the finished result back. PrepareSlide builds
 * the canvas from base, composes the slide through ComposeAsPresented, deletes the pictures a
 * fetch extracted, and for a zoom transition lays out the predecessor slide. SlidePrefetcher runs
 * PrepareSlide on one std::thread per request. The worker stores its result, sets done_ and takes
 * any waiting callback, all under mutex_, then posts that callback through the scheduler. Take and
 * Cancel join the worker before they touch the result.
 */
#include "presentation/slide_prefetcher.h"

#include <dirent.h>
#include <unistd.h>

#include <QPainter>

#include "media/picture_loading.h"
#include "platform/paths.h"
#include "platform/trace.h"
#include "show/compose.h"
#include "show/compose_prepare.h"
#include "show/slide_show.h"

namespace vistrola {

namespace {

// Extracted pictures are not needed once composed; videos stay for playback.
void DeleteExtractedPictures(const std::string &folder) {
  if (folder.empty()) return;
  std::string dir = folder;
  if (dir.back() != '/') dir += '/';
  DIR *d = ::opendir(dir.c_str());
  if (!d) return;
  // Names are gathered first and unlinked only after closedir, so the directory is not changed
  // while readdir walks it.
  std::vector<std::string> doomed;
  while (dirent *e = ::readdir(d)) {
    int index = -1;
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    // Only files with a picture extension other than the video one are removed.
    if (RecognisePictureExtension(ExtensionPart(name), &index) && index != kVideoExtensionIndex)
      doomed.push_back(dir + name);
  }
  ::closedir(d);
  for (const std::string &f : doomed) ::unlink(f.c_str());
}

// A zoom flies from the previous slide's layout: its captions stay out of the
// frames and its picture box is where the new picture lands.
void LayOutZoom(TSlideShow &show, const TSlide &slide, QSize size, PreparedSlide &out) {
  const TSlide *before = slide.Predecessor();
  // With no predecessor, hasZoom stays false.
  if (!before) return;
  TSlide copy(&show);
  // The copy takes the previous slide's layout, so its picture box is where the previous slide
  // drew its picture.
  copy.ApplyStyleSheet(*before, show.StyleSheet, false);
  Bitmap scratch(size.expandedTo(QSize(1, 1)), kBitmapFormat);
  scratch.fill(0xff000000u);
  // Only captions are composed; captionRegion receives where they lie, so the zoom frames can
  // leave them out.
  Compose(copy, show.ScreenSize, scratch, kComposeCaptions, &out.zoom.captionRegion, nullptr, &show);
  const int bw = copy.BorderWidth;
  // The frame is the picture box shrunk by the border on every side: PictureLeft 100, PictureWidth
  // 400 and BorderWidth 5 give left 105 and width 390.
  out.zoom.frame = QRect(copy.PictureLeft + bw, copy.PictureTop + bw, copy.PictureWidth - 2 * bw,
                         copy.PictureHeight - 2 * bw);
  out.zoom.targetWidth = slide.ZoomTarget;
  out.zoom.left = slide.ZoomPoint.x;
  out.zoom.top = slide.ZoomPoint.y;
  out.hasZoom = true;
}

}  // namespace

std::unique_ptr<PreparedSlide> PrepareSlide(TSlideShow &show, int index, QSize size, Bitmap base,
                                            const ArchiveFetch *fetch, const std::string &extractionFolder,
                                            const Clock *dateClock) {
  TraceMark("prepare-start", std::to_string(index));
  auto out = std::make_unique<PreparedSlide>();
  out->index = index;
  // An empty size becomes 1x1, so the canvas is never a null bitmap.
  size = size.expandedTo(QSize(1, 1));
  // Base's pixels are taken over only on an exact size and format match; otherwise base is drawn
  // at the top left of a black canvas, cropped or padded.
  if (base.size() == size && base.format() == kBitmapFormat) {
    out->canvas = std::move(base);
  } else {
    out->canvas = Bitmap(size, kBitmapFormat);
    out->canvas.fill(0xff000000u);
    if (!base.isNull()) QPainter(&out->canvas).drawImage(0, 0, base);
  }
  Bitmap drawn;
  out->slide = ComposeAsPresented(show, index, out->canvas, &out->region, kComposeAll, fetch, dateClock,
                                  &out->loadResult, &drawn, &out->error);
  // This runs after composing, because composing reads the extracted files.
  if (fetch) DeleteExtractedPictures(extractionFolder);
  if (TransitionShown(*out->slide, show.StyleSheet).TransitionType() == TTransitionType::ttZoom) {
    // A failing layout drops only the zoom; the composed slide is still returned, and an earlier
    // error message is kept.
    try {
      LayOutZoom(show, *out->slide, size, *out);
    } catch (const std::exception &e) {
      out->hasZoom = false;
      if (out->error.empty()) out->error = e.what();
    }
    out->zoom.picture = std::move(drawn);
  }
  TraceMark("composed", std::to_string(index));
  return out;
}

SlidePrefetcher::SlidePrefetcher(Scheduler &scheduler, const ArchiveFetch *fetch, std::string extractionFolder,
                                 const Clock *dateClock)
    : scheduler_(scheduler), fetch_(fetch), extractionFolder_(std::move(extractionFolder)), dateClock_(dateClock) {}

SlidePrefetcher::~SlidePrefetcher() { Cancel(); }

void SlidePrefetcher::Request(TSlideShow &show, int index, QSize size, Bitmap base) {
  // Joins any earlier worker and drops its result, so at most one worker exists.
  Cancel();
  done_ = false;
  // A picture of the worker's own: the caller goes on drawing on its picture,
  // and a picture's shared pixels would be counted from two threads.
  Bitmap own = base.copy();
  // Dropping the argument here, on the caller's thread, leaves the worker's copy as the only
  // holder of its pixels.
  base = Bitmap();
  // show is captured by reference, so it must stay alive until Take or Cancel joins this thread.
  thread_ = std::thread([this, &show, index, size, own = std::move(own)]() mutable {
    std::unique_ptr<PreparedSlide> r =
        PrepareSlide(show, index, size, std::move(own), fetch_, extractionFolder_, dateClock_);
    std::function<void()> notify;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      result_ = std::move(r);
      done_ = true;
      // The callback is taken under the same lock that sets done_, so a concurrent WhenReady
      // either sees done_ or leaves the callback for the worker, never both.
      notify = std::move(whenReady_);
    }
    if (notify) scheduler_.Post(std::move(notify));
  });
}

bool SlidePrefetcher::Ready() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return done_;
}

void SlidePrefetcher::WhenReady(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A callback waits only while an unfinished worker runs; in every other case it is posted at
    // once.
    if (!done_ && thread_.joinable()) {
      whenReady_ = std::move(fn);
      return;
    }
  }
  scheduler_.Post(std::move(fn));
}

std::unique_ptr<PreparedSlide> SlidePrefetcher::Take() {
  // After the join result_ can no longer change; once the result is moved out, HasRequest turns
  // false.
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  whenReady_ = nullptr;
  return std::move(result_);
}

void SlidePrefetcher::Cancel() {
  if (thread_.joinable()) thread_.join();
  std::lock_guard<std::mutex> lock(mutex_);
  whenReady_ = nullptr;
  result_.reset();
  done_ = false;
}

}  // namespace vistrola
