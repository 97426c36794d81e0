#pragma once
// When a slide may be shown: a date range, a daily time window (which may run
// over midnight) and the days of the week. Date-times are days since
// 1899-12-30 with the time of day as the fraction.
#include <cstdint>

namespace vistrola {

class ShowStream;

// 1901-01-01 00:00 and 9999-12-31 23:59:59.999 as date-times.
inline constexpr double kScheduleFirstDay = 367.0;
inline constexpr double kLastMillisecondOfDay = 86399999.0 / 86400000.0;
inline constexpr double kScheduleLastMoment = 2958465.0 + kLastMillisecondOfDay;

// Whole-day part and time-of-day fraction of a date-time (a negative value
// still counts its fraction forward from midnight).
double DatePart(double dt);
double TimePart(double dt);
// 0 Sunday .. 6 Saturday.
int DayOfWeek(double dt);

class TSchedule {
 public:
  double StartMoment = kScheduleFirstDay;
  double EndMoment = kScheduleLastMoment;
  double DlyStartTime = 0.0;
  double DlyEndTime = kLastMillisecondOfDay;
  uint8_t DayMask = 127;  // bit 0 Sunday .. bit 6 Saturday

  double StartDate() const { return DatePart(StartMoment); }
  double EndDate() const { return DatePart(EndMoment); }
  double StartTime() const { return TimePart(StartMoment); }
  double EndTime() const { return TimePart(EndMoment); }
  void SetStartDate(double d) { StartMoment = DatePart(d) + StartTime(); }
  void SetEndDate(double d) { EndMoment = DatePart(d) + EndTime(); }
  void SetStartTime(double t) { StartMoment = StartDate() + TimePart(t); }
  void SetEndTime(double t) { EndMoment = EndDate() + TimePart(t); }

  // now: the current local date-time.
  bool IsActiveNow(double now) const;

  void CopyFrom(const TSchedule &o) {
    StartMoment = o.StartMoment;
    EndMoment = o.EndMoment;
    DlyStartTime = o.DlyStartTime;
    DlyEndTime = o.DlyEndTime;
    DayMask = o.DayMask;
  }
  void Read(ShowStream &in);
};

}  // namespace vistrola
