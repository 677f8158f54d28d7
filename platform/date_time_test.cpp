// Local date and time, the test hook that fixes them, and DosSleep.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <string>

#include "platform/os2.h"
#include "tests/support/test_support.h"

using namespace os2;

namespace {

// Day of the week from the date alone (0 = Sunday), so the weekday is checked against
// something other than the C library that produced it.
int WeekdayOf(int year, int month, int day) {
  static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
  if (month < 3) year -= 1;
  return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

struct ZoneCase {
  const char* zone;
  int offsetMinutes;  // east of UTC
};

TEST(DateTime, TheLocalTimeFollowsTZ) {
  const ZoneCase zones[] = {{"UTC0", 0}, {"XST-3", 180}, {"YST+5:30", -330}};
  for (const ZoneCase& z : zones) {
    testing_support::ScopedVariable zone("TZ", z.zone);
    DATETIME dt{};
    // Bracketed by the clock the call reads: time() reads the coarse clock, which may
    // still show the previous second while CLOCK_REALTIME has moved on.
    timespec before{}, after{};
    do {
      clock_gettime(CLOCK_REALTIME, &before);
      ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
      clock_gettime(CLOCK_REALTIME, &after);
    } while (before.tv_sec != after.tv_sec);  // one second on both sides of the call
    const time_t shifted = before.tv_sec + z.offsetMinutes * 60;
    tm expected{};
    gmtime_r(&shifted, &expected);
    EXPECT_EQ(dt.hours, expected.tm_hour) << z.zone;
    EXPECT_EQ(dt.minutes, expected.tm_min) << z.zone;
    EXPECT_EQ(dt.seconds, expected.tm_sec) << z.zone;
    EXPECT_LT(dt.hundredths, 100) << z.zone;
    EXPECT_EQ(dt.day, expected.tm_mday) << z.zone;
    EXPECT_EQ(dt.month, expected.tm_mon + 1) << z.zone;
    EXPECT_EQ(dt.year, expected.tm_year + 1900) << z.zone;
    EXPECT_EQ(dt.timezone, -z.offsetMinutes) << z.zone;
    EXPECT_EQ(dt.weekday, WeekdayOf(dt.year, dt.month, dt.day)) << z.zone;
  }
}

TEST(DateTime, TheClockRunsAndRefusesANullTarget) {
  DATETIME dt{};
  timespec before{}, after{};
  clock_gettime(CLOCK_REALTIME, &before);
  ASSERT_EQ(DosGetDateTime(&dt), NO_ERROR);
  clock_gettime(CLOCK_REALTIME, &after);
  tm first{}, last{};
  localtime_r(&before.tv_sec, &first);
  localtime_r(&after.tv_sec, &last);
  // The clock runs again: the year is that of the clock around the call.
  EXPECT_GE(dt.year, first.tm_year + 1900);
  EXPECT_LE(dt.year, last.tm_year + 1900);
  EXPECT_EQ(DosGetDateTime(nullptr), ERROR_INVALID_PARAMETER);
}

// Both clock changes of 2024 in Berlin, seen through moments a minute apart.
TEST(DateTime, TheLocalTimeAtAMomentFollowsTheClockChanges) {
  testing_support::ScopedVariable zone("TZ", "Europe/Berlin");
  const struct {
    MOMENT moment;
    int day, hours, minutes, weekday, timezone;
  } cases[] = {
      {1711846740, 31, 1, 59, 0, -60},    // 2024-03-31 00:59 UTC: the last minute of winter time
      {1711846800, 31, 3, 0, 0, -120},    // a minute later the clock shows 03:00
      {1729990740, 27, 2, 59, 0, -120},   // 2024-10-27 00:59 UTC: the last minute of summer time
      {1729990800, 27, 2, 0, 0, -60},     // a minute later the clock shows 02:00 again
  };
  for (const auto& c : cases) {
    DATETIME dt{};
    ASSERT_EQ(LocalDateTimeAt(c.moment, &dt), NO_ERROR);
    EXPECT_EQ(dt.year, 2024) << c.moment;
    EXPECT_EQ(dt.day, c.day) << c.moment;
    EXPECT_EQ(dt.hours, c.hours) << c.moment;
    EXPECT_EQ(dt.minutes, c.minutes) << c.moment;
    EXPECT_EQ(dt.seconds, 0) << c.moment;
    EXPECT_EQ(dt.weekday, c.weekday) << c.moment;
    EXPECT_EQ(dt.timezone, c.timezone) << c.moment;
  }
  EXPECT_EQ(LocalDateTimeAt(0, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(DateTime, TheMomentOfALocalTimeFollowsTheClockChanges) {
  testing_support::ScopedVariable zone("TZ", "Europe/Berlin");
  const struct {
    int month, day, hours, minutes;
    MOMENT moment;
  } cases[] = {
      {1, 10, 12, 0, 1704884400},   // winter time: UTC+1
      {3, 31, 1, 59, 1711846740},   // the last minute of winter time
      {3, 31, 3, 0, 1711846800},    // the first of summer time
      {7, 1, 12, 30, 1719829800},   // summer time: UTC+2
  };
  for (const auto& c : cases) {
    DATETIME local{};
    local.year = 2024;
    local.month = static_cast<BYTE>(c.month);
    local.day = static_cast<BYTE>(c.day);
    local.hours = static_cast<BYTE>(c.hours);
    local.minutes = static_cast<BYTE>(c.minutes);
    local.seconds = 42;
    MOMENT moment = 0;
    ASSERT_EQ(MomentOfLocal(local, &moment), NO_ERROR);
    EXPECT_EQ(moment, c.moment) << c.month << "-" << c.day << " " << c.hours << ":" << c.minutes;
  }
  DATETIME local{};
  EXPECT_EQ(MomentOfLocal(local, nullptr), ERROR_INVALID_PARAMETER);
}

TEST(DateTime, TheCurrentMomentIsTheRealClocks) {
  // Bracketed by the clock the call reads, never by time(): the coarse clock may still
  // show the previous second while CLOCK_REALTIME has moved on.
  timespec before{}, after{};
  clock_gettime(CLOCK_REALTIME, &before);
  const MOMENT now = CurrentMoment();
  clock_gettime(CLOCK_REALTIME, &after);
  EXPECT_GE(now, before.tv_sec);
  EXPECT_LE(now, after.tv_sec);
}

TEST(DateTime, SleepLastsAtLeastWhatWasAsked) {
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosSleep(30), NO_ERROR);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
  EXPECT_EQ(DosSleep(0), NO_ERROR);
}

}  // namespace
