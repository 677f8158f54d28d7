// The UTC time's moment from its civil date, then the platform's local time of it.

#include "tavweb/run_time.h"

#include <cstdio>

#include "platform/os2.h"

namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
std::int64_t DaysFromCivil(std::int64_t year, unsigned month, unsigned day) {
  // The year is counted from March, so that a leap day comes last in it. January and February
  // therefore belong to the year before.
  year -= month <= 2;
  const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
  const unsigned yearOfEra = static_cast<unsigned>(year - era * 400);
  // Gives the day within the March-based year, from 0. For 2024-01-10 the year is 2023 and this is
  // 306 + 9 = 315; the function then returns 19732.
  const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
  return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

}  // namespace

std::string LocalRunTime(const std::string& utc) {
  int year = 0, month = 0, day = 0, hours = 0, minutes = 0, seconds = 0, consumed = 0;
  // The first 19 characters must match; a fraction and the Z after them are ignored. %n stores how
  // far the scan got without adding to the count of 6, which exposes fields shorter than they
  // should be.
  if (std::sscanf(utc.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hours, &minutes, &seconds,
                  &consumed) != 6 ||
      consumed != 19 || month < 1 || month > 12 || day < 1 || day > 31) {
    return utc;
  }
  const os2::MOMENT moment = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
                             hours * 3600 + minutes * 60 + seconds;
  os2::DATETIME local{};
  // When the platform cannot convert the moment, the UTC text is shown unchanged rather than an
  // empty time.
  if (os2::LocalDateTimeAt(moment, &local) != os2::NO_ERROR) return utc;
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", local.year, local.month, local.day, local.hours,
                local.minutes, local.seconds);
  return text;
}

std::string DurationText(std::int64_t milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  if (milliseconds < 1000) return std::to_string(milliseconds) + " ms";
  if (milliseconds < 60000) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", static_cast<double>(milliseconds) / 1000.0);
    return text;
  }
  // From a minute up, smaller units are cut off, not rounded: 125000 ms gives 2 min 5 s, and
  // 11400000 ms gives 3 h 10 min.
  const std::int64_t seconds = milliseconds / 1000;
  if (seconds < 3600) return std::to_string(seconds / 60) + " min " + std::to_string(seconds % 60) + " s";
  return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
}
