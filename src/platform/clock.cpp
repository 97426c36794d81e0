#include "platform/clock.h"

#include <QDateTime>
#include <algorithm>
#include <cmath>

namespace vistrola {
namespace {
const QDate kEpoch(1899, 12, 30);
constexpr double kMsPerDay = 86400000.0;
// Year 1 to year 9999, as the day counts the authoring platform accepts.
constexpr double kMinDay = -693593.0, kMaxDay = 2958465.0 + 86399999.0 / kMsPerDay;
}  // namespace

double SystemClock::Now() const {
  const QDateTime now = QDateTime::currentDateTime();
  const double ms = now.time().msecsSinceStartOfDay();
  return EncodeDateTime(now.date().year(), now.date().month(), now.date().day()) + ms / kMsPerDay;
}

const Clock &DefaultClock() {
  static const SystemClock clock;
  return clock;
}

double EncodeDateTime(int year, int month, int day, int hour, int minute, int second, int msec) {
  const double days = double(kEpoch.daysTo(QDate(year, month, day)));
  const double ms = ((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec;
  // Before the epoch the fraction still counts forward within the day.
  return days < 0 ? days - ms / kMsPerDay : days + ms / kMsPerDay;
}

DateTimeParts DecodeDateTime(double dt) {
  if (!std::isfinite(dt)) dt = 0;
  dt = std::clamp(dt, kMinDay, kMaxDay);
  double whole = std::trunc(dt);
  double frac = std::fabs(dt - whole);
  int64_t ms = std::llround(frac * kMsPerDay);
  if (ms >= int64_t(kMsPerDay)) {  // rounding reached the next day
    ms = 0;
    whole += dt < 0 ? -1 : 1;
  }
  const QDate date = kEpoch.addDays(int64_t(whole));
  DateTimeParts p{};
  p.year = date.year();
  p.month = date.month();
  p.day = date.day();
  p.hour = int(ms / 3600000);
  p.minute = int(ms / 60000 % 60);
  p.second = int(ms / 1000 % 60);
  p.msec = int(ms % 1000);
  p.dayOfWeek = date.dayOfWeek() % 7 + 1;  // Qt: Monday 1 .. Sunday 7
  return p;
}

}  // namespace vistrola
