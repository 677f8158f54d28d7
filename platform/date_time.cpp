// Local date and time (TZ is followed, as localtime_r does), at a given moment too, and
// DosSleep. No lock: each call reads the clock and converts on its own.

#include <sched.h>
#include <time.h>

#include <cerrno>

#include "platform/os2.h"
#include "platform/thread_annotations.h"

namespace os2 {
APIRET DosGetDateTime(DATETIME* dt) {
  if (dt == nullptr) return ERROR_INVALID_PARAMETER;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  const APIRET rc = LocalDateTimeAt(now.tv_sec, dt);
  if (rc == NO_ERROR) dt->hundredths = static_cast<BYTE>(now.tv_nsec / 10000000);
  return rc;
}

MOMENT CurrentMoment() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

APIRET MomentOfLocal(const DATETIME& local, MOMENT* moment) {
  if (moment == nullptr) return ERROR_INVALID_PARAMETER;
  tm parts{};
  parts.tm_year = local.year - 1900;
  parts.tm_mon = local.month - 1;
  parts.tm_mday = local.day;
  parts.tm_hour = local.hours;
  parts.tm_min = local.minutes;
  parts.tm_isdst = -1;
  const time_t seconds = mktime(&parts);
  if (seconds == static_cast<time_t>(-1)) return ERROR_INVALID_FUNCTION;
  *moment = seconds;
  return NO_ERROR;
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

APIRET LocalDateTimeAt(MOMENT moment, DATETIME* dt) {
  if (dt == nullptr) return ERROR_INVALID_PARAMETER;
  const time_t seconds = static_cast<time_t>(moment);
  tm local{};
  if (localtime_r(&seconds, &local) == nullptr) return ERROR_INVALID_FUNCTION;
  dt->hours = static_cast<BYTE>(local.tm_hour);
  dt->minutes = static_cast<BYTE>(local.tm_min);
  // A leap second (tm_sec 60) is shown as the last second of its minute.
  dt->seconds = static_cast<BYTE>(local.tm_sec > 59 ? 59 : local.tm_sec);
  dt->hundredths = 0;
  dt->day = static_cast<BYTE>(local.tm_mday);
  dt->month = static_cast<BYTE>(local.tm_mon + 1);
  dt->year = static_cast<USHORT>(local.tm_year + 1900);
  dt->timezone = static_cast<short>(-local.tm_gmtoff / 60);
  dt->weekday = static_cast<BYTE>(local.tm_wday);
  return NO_ERROR;
}

APIRET DosSleep(ULONG milliseconds) {
  // As on OS/2, a sleep of 0 gives up the rest of the time slice.
  if (milliseconds == 0) {
    sched_yield();
    return NO_ERROR;
  }
  timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
  while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
  }
  return NO_ERROR;
}

}  // namespace os2
