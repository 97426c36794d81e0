#pragma once
// Time and deferred work for a timeline: "now", work posted to run later on
// the owning thread, and timers. The show's sequencer and the sounds run on
// it, so the same code plays on the real clock (the UI thread's event loop)
// and on virtual time (tests, export), where nothing ever sleeps.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace vistrola {

// A repeating timer. Owned by its user; must not outlive its scheduler.
// Used only on the scheduler's thread.
class Timer {
 public:
  virtual ~Timer() = default;
  // Sets the interval; a running timer goes on at its old pace until restarted.
  virtual void SetInterval(int ms) = 0;
  // (Re)starts: fires after the interval and every interval after that until stopped.
  virtual void Start() = 0;
  void Start(int ms) {
    SetInterval(ms);
    Start();
  }
  virtual void Stop() = 0;
  virtual bool IsActive() const = 0;
  virtual int Interval() const = 0;
};

class Scheduler {
 public:
  using TimerId = uint64_t;  // 0 is never a timer

  virtual ~Scheduler() = default;
  // Milliseconds on a clock that never goes back; the origin is arbitrary.
  virtual double NowMs() const = 0;
  // Runs fn later on the scheduler's thread, in posting order. The only call
  // that may come from any thread.
  virtual void Post(std::function<void()> fn) = 0;
  virtual std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout) = 0;
  // Runs fn once, delayMs (0 or more) from now; timers due at the same moment
  // run in the order they were started.
  virtual TimerId Start(int delayMs, std::function<void()> fn) = 0;
  // The timer will not run; an unknown or finished id is ignored.
  virtual void Cancel(TimerId id) = 0;
};

// Virtual time: it moves only when told to, and timers fire in time order as
// it moves. Post may be called from other threads; everything else from one.
class VirtualScheduler final : public Scheduler {
 public:
  VirtualScheduler();
  ~VirtualScheduler() override;

  double NowMs() const override { return now_; }
  void Post(std::function<void()> fn) override;
  std::unique_ptr<Timer> CreateTimer(std::function<void()> onTimeout) override;
  TimerId Start(int delayMs, std::function<void()> fn) override;
  void Cancel(TimerId id) override;

  // Time passes with nothing run (the thread was busy, e.g. playing frames).
  void Skip(double ms);
  // Runs posted work, then timers due within the next ms, each at its moment
  // (NowMs() reads that moment inside the callback); afterwards now is ms later.
  void RunFor(double ms);
  void Advance(double ms) { RunFor(ms); }
  // Runs as RunFor until done() is true (checked after every step) or limitMs
  // of virtual time passed; returns done().
  bool RunUntil(const std::function<bool()> &done, double limitMs);
  // Runs everything posted so far (and what that posts), at the current time.
  void RunPosted();
  // The time the next timer is due, or a negative value when none is active.
  double NextDue() const;
  // Timers still waiting (repeating ones that run and one-shots not yet run).
  size_t PendingTimers() const;

 private:
  class VTimer;
  friend class VTimer;
  bool RunOneStep(double until);

  double now_ = 0;
  uint64_t sequence_ = 0;
  std::mutex postedMutex_;
  std::vector<std::function<void()>> posted_;
  std::vector<VTimer *> timers_;
  TimerId nextOneShot_ = 1;
  std::map<TimerId, std::unique_ptr<Timer>> oneShots_;
};

// The calling thread's Qt event loop and the steady clock. Create and use on
// the UI thread (Post excepted).
std::unique_ptr<Scheduler> CreateEventLoopScheduler();

// The event type of work posted by the event-loop scheduler, so that a
// window can hold such work back while it is busy (a transition playing).
int ScheduledCallEventType();

}  // namespace vistrola
