/*
 * Two schedulers of one-shot timers and posted calls: a virtual clock that is moved by hand with
 * Advance, and one built on Qt timers. The virtual one keeps each callback in a map keyed by due
 * time and id, plus an id-to-due index that lets Cancel rebuild the key.
 */
#include "media/timer_scheduler.h"

#include <QTimer>
#include <chrono>
#include <utility>

namespace vistrola {

VirtualTimerScheduler::~VirtualTimerScheduler() {
  // Dropped callbacks may own objects that cancel their timers when they go:
  // take the containers out first so that those calls find nothing.
  auto timers = std::move(timers_);
  auto posted = std::move(posted_);
  timers_.clear();
  dueOf_.clear();
  posted_.clear();
}

TimerScheduler::TimerId VirtualTimerScheduler::Start(int delayMs, std::function<void()> fn) {
  const TimerId id = next_++;
  // A negative delay counts as 0, so the timer fires at the next Advance, even Advance(0).
  const double due = now_ + (delayMs > 0 ? delayMs : 0);
  timers_.emplace(Key{due, id}, std::move(fn));
  dueOf_.emplace(id, due);
  return id;
}

void VirtualTimerScheduler::Cancel(TimerId id) {
  auto it = dueOf_.find(id);
  // An id that has already fired or been cancelled is ignored.
  if (it == dueOf_.end()) return;
  timers_.erase(Key{it->second, id});
  dueOf_.erase(it);
}

void VirtualTimerScheduler::Post(std::function<void()> fn) { posted_.push_back(std::move(fn)); }

void VirtualTimerScheduler::RunPosted() {
  while (!posted_.empty()) {
    // Taken out before the call, so fn may Post again; those calls run in this same loop.
    std::function<void()> fn = std::move(posted_.front());
    posted_.erase(posted_.begin());
    fn();
  }
}

void VirtualTimerScheduler::Advance(double ms) {
  const double end = now_ + (ms > 0 ? ms : 0);
  RunPosted();
  while (!timers_.empty() && timers_.begin()->first.due <= end) {
    auto it = timers_.begin();
    // Callbacks see the clock at their own due time, so a timer started inside one counts from
    // there. With Advance(100) and a 30 ms timer that restarts itself, it fires at 30, 60 and 90.
    now_ = std::max(now_, it->first.due);
    std::function<void()> fn = std::move(it->second);
    // Gone from both maps before fn runs, so fn cancelling its own id does nothing.
    dueOf_.erase(it->first.id);
    timers_.erase(it);
    fn();
    RunPosted();
  }
  now_ = end;
}

QtTimerScheduler::QtTimerScheduler() : context_(std::make_unique<QObject>()) {}

QtTimerScheduler::~QtTimerScheduler() {
  auto timers = std::move(timers_);
  timers_.clear();
  // Deleting the context deletes its timers and drops queued calls.
  context_.reset();
}

double QtTimerScheduler::NowMs() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

TimerScheduler::TimerId QtTimerScheduler::Start(int delayMs, std::function<void()> fn) {
  const TimerId id = next_++;
  auto *timer = new QTimer(context_.get());
  timer->setSingleShot(true);
  timer->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, timer, fn = std::move(fn)] {
    // Erased before fn runs, so a Cancel of this id inside fn finds nothing.
    timers_.erase(id);
    timer->deleteLater();
    fn();
  });
  timers_.emplace(id, timer);
  timer->start(delayMs > 0 ? delayMs : 0);
  return id;
}

void QtTimerScheduler::Cancel(TimerId id) {
  auto it = timers_.find(id);
  if (it == timers_.end()) return;
  QObject *timer = it->second;
  timers_.erase(it);
  static_cast<QTimer *>(timer)->stop();
  timer->deleteLater();
}

void QtTimerScheduler::Post(std::function<void()> fn) {
  // Queued, so fn runs later from the event loop and never inside Post.
  QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

}  // namespace vistrola
