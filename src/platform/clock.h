#pragma once
// "Now" as the show model counts dates: local date and time as days since
// 30 December 1899, the time of day as the fraction. Injectable so that caption
// fields and schedules can be tested at any moment.
namespace vistrola {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual double Now() const = 0;
};

// The local wall clock of this machine.
class SystemClock final : public Clock {
 public:
  double Now() const override;
};

// Always the moment it was given.
class FixedClock final : public Clock {
 public:
  explicit FixedClock(double now) : now_(now) {}
  double Now() const override { return now_; }
  void Set(double now) { now_ = now; }

 private:
  double now_;
};

// The process's system clock (a static; never null).
const Clock &DefaultClock();

// Local calendar date and time to the day count and back. Times are kept to
// the millisecond.
double EncodeDateTime(int year, int month, int day, int hour = 0, int minute = 0, int second = 0, int msec = 0);
struct DateTimeParts {
  int year, month, day, hour, minute, second, msec;
  int dayOfWeek;  // 1 Sunday .. 7 Saturday
};
// Negative or absurd day counts are clamped to the calendar's range.
DateTimeParts DecodeDateTime(double dateTime);

}  // namespace vistrola
