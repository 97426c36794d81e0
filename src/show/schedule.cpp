#include "show/schedule.h"

#include <cmath>

#include "show/show_stream.h"

namespace vistrola {

double DatePart(double dt) { return std::trunc(dt); }

double TimePart(double dt) { return std::fabs(dt - std::trunc(dt)); }

int DayOfWeek(double dt) {
  // Day 0 was a Saturday. Out-of-range values (NaN, huge) land on some day
  // without undefined conversion.
  double d = std::trunc(dt);
  if (!std::isfinite(d)) return 0;
  double m = std::fmod(d + 6.0, 7.0);
  if (m < 0) m += 7.0;
  return int(m);
}

bool TSchedule::IsActiveNow(double now) const {
  if (!(DayMask & (1u << DayOfWeek(now)))) return false;
  if (!(now >= StartMoment && now <= EndMoment)) return false;
  // Compared in whole milliseconds: a fraction taken from a full date-time
  // loses bits, and 17:00 "now" must still meet a 17:00 window end.
  auto ms = [](double dt) { return std::llround(TimePart(dt) * 86400000.0); };
  const long long s = ms(DlyStartTime), e = ms(DlyEndTime), n = ms(now);
  if (s <= e) return s <= n && n <= e;
  return n >= s || n <= e;
}

void TSchedule::Read(ShowStream &in) {
  in.Read(StartMoment);
  in.Read(EndMoment);
  in.Read(DlyStartTime);
  in.Read(DlyEndTime);
  in.Read(DayMask);
}

}  // namespace vistrola
