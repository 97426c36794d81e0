#pragma once
// Timers and posted calls on the UI thread, behind one small interface, so
// that sounds (fades, end and sync watchers, deferred releases) run on the
// event loop in a real run and on virtual time in tests.
//
// Every method is called on the UI thread, and every callback runs there,
// never inside the call that scheduled it.
#include <QObject>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace vistrola {

class TimerScheduler {
 public:
  using TimerId = uint64_t;  // 0 is never a timer
  virtual ~TimerScheduler() = default;
  // Milliseconds on a scale that never goes back; the origin is arbitrary.
  virtual double NowMs() = 0;
  // Runs fn once, delayMs (0 or more) from now. Timers due at the same moment
  // run in the order they were started.
  virtual TimerId Start(int delayMs, std::function<void()> fn) = 0;
  // The timer will not run; an unknown or finished id is ignored.
  virtual void Cancel(TimerId id) = 0;
  // Runs fn after the current callback has returned, before any timer that
  // is not yet due.
  virtual void Post(std::function<void()> fn) = 0;
};

// Time moves only by Advance; callbacks run inside Advance and RunPosted, at
// their own moments. Destroying it drops what has not run.
class VirtualTimerScheduler final : public TimerScheduler {
 public:
  ~VirtualTimerScheduler() override;
  double NowMs() override { return now_; }
  TimerId Start(int delayMs, std::function<void()> fn) override;
  void Cancel(TimerId id) override;
  void Post(std::function<void()> fn) override;

  // Runs posted calls, then every timer due within ms, each at its moment
  // (NowMs() reads that moment inside the callback); ends at now + ms.
  void Advance(double ms);
  // Runs posted calls (and the calls they post) without moving time.
  void RunPosted();
  // Timers still waiting.
  size_t PendingTimers() const { return timers_.size(); }

 private:
  struct Key {
    double due;
    TimerId id;
    bool operator<(const Key &o) const { return due != o.due ? due < o.due : id < o.id; }
  };
  double now_ = 0;
  TimerId next_ = 1;
  std::map<Key, std::function<void()>> timers_;
  std::map<TimerId, double> dueOf_;
  std::vector<std::function<void()>> posted_;
};

// QTimer and queued calls on the thread that created it (the UI thread), on
// the steady clock. Destroying it drops what has not run.
class QtTimerScheduler final : public TimerScheduler {
 public:
  QtTimerScheduler();
  ~QtTimerScheduler() override;
  double NowMs() override;
  TimerId Start(int delayMs, std::function<void()> fn) override;
  void Cancel(TimerId id) override;
  void Post(std::function<void()> fn) override;

 private:
  std::unique_ptr<QObject> context_;
  TimerId next_ = 1;
  std::map<TimerId, QObject *> timers_;
};

}  // namespace vistrola
