/*
 * Implements the scheduler twice. VirtualScheduler keeps a list of its VTimer objects, each with a
 * due time and a sequence number. RunOneStep fires the earliest due timer and drains posted work
 * before and after it, so RunFor and RunUntil move virtual time only to the moments timers fire.
 * On both sides, one-shot Start timers live in an id-keyed map and leave it before their callback
 * runs, so a callback may start or cancel timers. EventLoopScheduler posts work as custom Qt
 * events to a private receiver object and uses QTimer objects.
 */
#include "platform/scheduler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <chrono>

namespace vistrola {

class VirtualScheduler::VTimer final : public Timer {
 public:
  VTimer(VirtualScheduler *owner, std::function<void()> fn) : owner_(owner), fn_(std::move(fn)) {
    // Each timer registers itself in its owner's list and leaves it when destroyed; RunOneStep and
    // NextDue only see timers in this list.
    owner_->timers_.push_back(this);
  }
  ~VTimer() override {
    auto &t = owner_->timers_;
    t.erase(std::remove(t.begin(), t.end(), this), t.end());
  }
  void SetInterval(int ms) override { interval_ = std::max(ms, 0); }
  void Start() override {
    due_ = owner_->now_ + interval_;
    // The sequence number breaks ties between equal due times in start order; it is refreshed on
    // each firing too.
    order_ = ++owner_->sequence_;
    active_ = true;
  }
  void Stop() override { active_ = false; }
  bool IsActive() const override { return active_; }
  int Interval() const override { return interval_; }

  VirtualScheduler *owner_;
  std::function<void()> fn_;
  int interval_ = 0;
  double due_ = 0;
  uint64_t order_ = 0;
  bool active_ = false;
};

VirtualScheduler::VirtualScheduler() = default;
VirtualScheduler::~VirtualScheduler() {
  // Dropped callbacks may own objects that cancel their timers when they go:
  // take the tables out first so that those calls find nothing.
  auto oneShots = std::move(oneShots_);
  // The member map is empty before the callbacks are destroyed, so a Cancel from a destructor
  // finds nothing.
  oneShots_.clear();
  oneShots.clear();
  std::lock_guard<std::mutex> lock(postedMutex_);
  auto posted = std::move(posted_);
  posted_.clear();
}

size_t VirtualScheduler::PendingTimers() const {
  size_t n = 0;
  // One-shots count too, since each one is a VTimer in the same list.
  for (const VTimer *t : timers_) n += t->active_;
  return n;
}

void VirtualScheduler::Post(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(postedMutex_);
  posted_.push_back(std::move(fn));
}

std::unique_ptr<Timer> VirtualScheduler::CreateTimer(std::function<void()> onTimeout) {
  return std::make_unique<VTimer>(this, std::move(onTimeout));
}

Scheduler::TimerId VirtualScheduler::Start(int delayMs, std::function<void()> fn) {
  // Ids start at 1 and only grow, so 0 is never issued.
  const TimerId id = nextOneShot_++;
  auto timer = CreateTimer([this, id, fn = std::move(fn)] {
    // Out of the table before it runs, so that it may start or cancel others;
    // the timer object itself lives until the call returns.
    auto node = oneShots_.extract(id);
    fn();
    // The extracted timer is still running this very callback, so it is handed to a posted no-op
    // and freed by the RunPosted that follows. shared_ptr is used because std::function needs a
    // copyable callable.
    if (!node.empty()) Post([keep = std::shared_ptr<Timer>(std::move(node.mapped()))] {});
  });
  timer->Start(delayMs);
  oneShots_.emplace(id, std::move(timer));
  return id;
}

void VirtualScheduler::Cancel(TimerId id) { oneShots_.erase(id); }

void VirtualScheduler::Skip(double ms) {
  if (ms > 0) now_ += ms;
}

void VirtualScheduler::RunPosted() {
  for (;;) {
    std::vector<std::function<void()>> batch;
    {
      std::lock_guard<std::mutex> lock(postedMutex_);
      // The lock is dropped before the batch runs, so a callback may Post; its work lands in the
      // next round of the loop.
      batch.swap(posted_);
    }
    if (batch.empty()) return;
    for (auto &fn : batch) fn();
  }
}

double VirtualScheduler::NextDue() const {
  double next = -1;
  for (const VTimer *t : timers_)
    if (t->active_ && (next < 0 || t->due_ < next)) next = t->due_;
  return next;
}

bool VirtualScheduler::RunOneStep(double until) {
  RunPosted();
  VTimer *first = nullptr;
  for (VTimer *t : timers_) {
    if (!t->active_ || t->due_ > until) continue;
    // Earliest due within the limit wins; on equal due times the lower sequence number does.
    if (!first || t->due_ < first->due_ || (t->due_ == first->due_ && t->order_ < first->order_)) first = t;
  }
  if (!first) return false;
  // An overdue timer fires at the current time, not in the past. Example: a timer due at 10, after
  // Skip(50), fires with NowMs() at 50, and its next due time is 50 plus its interval.
  now_ = std::max(now_, first->due_);
  // Repeats from its due time, as an event-loop timer would.
  first->due_ = now_ + std::max(first->interval_, 1);
  first->order_ = ++sequence_;
  first->fn_();
  RunPosted();
  return true;
}

void VirtualScheduler::RunFor(double ms) {
  // The end is fixed before stepping. Example: from 0, a 30 ms timer and RunFor(100) fire at 30,
  // 60 and 90; now ends at 100, and the next due time is 120.
  const double until = now_ + std::max(ms, 0.0);
  while (RunOneStep(until)) {
  }
  now_ = std::max(now_, until);
}

bool VirtualScheduler::RunUntil(const std::function<bool()> &done, double limitMs) {
  const double until = now_ + std::max(limitMs, 0.0);
  RunPosted();
  while (!done()) {
    // When no timer is due within the limit, time jumps to the limit. If done() turns true first,
    // now stays at the last firing.
    if (!RunOneStep(until)) {
      now_ = std::max(now_, until);
      return done();
    }
  }
  return true;
}

namespace {

const QEvent::Type kCallEvent = QEvent::Type(QEvent::registerEventType());

class CallEvent final : public QEvent {
 public:
  explicit CallEvent(std::function<void()> fn) : QEvent(kCallEvent), fn_(std::move(fn)) {}
  // Both clone and the private copy constructor copy the stored function.
  CallEvent *clone() const override { return new CallEvent(*this); }
  void Run() { fn_(); }

 private:
  CallEvent(const CallEvent &other) = default;
  std::function<void()> fn_;
};

class CallReceiver final : public QObject {
 public:
  bool event(QEvent *e) override {
    // Any other event type goes to the default QObject handling.
    if (e->type() != kCallEvent) return QObject::event(e);
    static_cast<CallEvent *>(e)->Run();
    return true;
  }
};

class QtTimer final : public Timer {
 public:
  explicit QtTimer(std::function<void()> fn) {
    timer_.setTimerType(Qt::PreciseTimer);
    // The lambda owns the callback; the connection goes away with timer_.
    QObject::connect(&timer_, &QTimer::timeout, [f = std::move(fn)] { f(); });
  }
  void SetInterval(int ms) override { timer_.setInterval(std::max(ms, 0)); }
  void Start() override { timer_.start(); }
  void Stop() override { timer_.stop(); }
  bool IsActive() const override { return timer_.isActive(); }
  int Interval() const override { return timer_.interval(); }

 private:
  QTimer timer_;
};

class EventLoopScheduler final : public Scheduler {
 public:
  double NowMs() const override {
    using namespace std::chrono;
    return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
  }
  void Post(std::function<void()> fn) override {
    // Qt takes ownership of the event and deletes it after delivery. Events posted to one receiver
    // arrive in posting order.
    QCoreApplication::postEvent(&receiver_, new CallEvent(std::move(fn)));
  }
  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout) override {
    return std::make_unique<QtTimer>(std::move(onTimeout));
  }
  TimerId Start(int delayMs, std::function<void()> fn) override {
    const TimerId id = next_++;
    auto *timer = new QTimer(&receiver_);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    // The timer is parented to receiver_, and the slot runs in its context. The entry leaves the
    // map and the timer is freed later rather than now, because it is still emitting; a Cancel of
    // this id from fn is then ignored.
    QObject::connect(timer, &QTimer::timeout, &receiver_, [this, id, timer, fn = std::move(fn)] {
      oneShots_.erase(id);
      timer->deleteLater();
      fn();
    });
    oneShots_[id] = timer;
    timer->start(std::max(delayMs, 0));
    return id;
  }
  void Cancel(TimerId id) override {
    auto it = oneShots_.find(id);
    if (it == oneShots_.end()) return;
    // Stopping first keeps a timer whose deletion is deferred from firing.
    it->second->stop();
    it->second->deleteLater();
    oneShots_.erase(it);
  }
  ~EventLoopScheduler() override {
    // A dropped callback may cancel timers as it goes: the table is out first.
    auto oneShots = std::move(oneShots_);
    oneShots_.clear();
    // These timers are deleted at once, since no signal of theirs is running. Timers already given
    // to deleteLater are children of receiver_ and go with it.
    for (auto &[id, timer] : oneShots) delete timer;
    // Drops queued calls, so their functions never run after the scheduler is gone.
    QCoreApplication::removePostedEvents(&receiver_);
  }

 private:
  CallReceiver receiver_;
  TimerId next_ = 1;
  std::map<TimerId, QTimer *> oneShots_;
};

}  // namespace

std::unique_ptr<Scheduler> CreateEventLoopScheduler() { return std::make_unique<EventLoopScheduler>(); }

int ScheduledCallEventType() { return kCallEvent; }

}  // namespace vistrola
