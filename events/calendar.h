#pragma once
// The minute scale of time events and of the last-run file: minutes since 1 January 1996
// 00:00 local time, the calendar that builds it, and the parsers of TIME and EVERY texts.
// Minute arithmetic wraps at 32 bits, as the stored values do.

#include <cstdint>
#include <string_view>

#include "base/clock.h"
#include "platform/os2.h"

inline constexpr std::int32_t kMinutesPerDay = 1440;
inline constexpr std::int32_t kMinutesPerWeek = 7 * kMinutesPerDay;

// Two's-complement arithmetic on minute and day numbers: a damaged stored value or a huge period
// moves a schedule somewhere odd, never into undefined behaviour.
inline std::int32_t Add32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) + static_cast<std::uint32_t>(b));
}
inline std::int32_t Subtract32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) - static_cast<std::uint32_t>(b));
}
inline std::int32_t Multiply32(std::int32_t a, std::int32_t b) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(a) * static_cast<std::uint32_t>(b));
}

bool IsLeapYear(std::int32_t year);
std::int32_t DaysInMonth(std::int32_t year, std::int32_t month);
// Days since 1 January 1996 (that day is 0).
std::int32_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day);

// The minute number of a local date and time; seconds are ignored.
std::int32_t MinuteNumber(const os2::DATETIME& moment);
// The local date and time (with its weekday) that a minute number stands for; the
// seconds and the time zone are 0.
os2::DATETIME DateTimeOfMinute(std::int32_t minutes);
// The minute number of now, as the clock shows it.
std::int32_t CurrentMinutes(const TClock& clock);

// "HH:MM" as minutes (hours may exceed 23, minutes 59); without a colon the whole text is
// minutes; a part that is no valid integer counts as 0.
std::int32_t ParseTime(std::string_view text);
struct TTimeParts {
  bool HasColon = false;
  std::int32_t Hours = 0;    // 0 without a colon
  std::int32_t Minutes = 0;  // the whole text without a colon
};
// The two numbers ParseTime reads from a time text.
TTimeParts SplitTime(std::string_view text);
// "[D.]HH:MM" as the minute number of the next such moment, counting today: D is the
// weekday (0 = Sunday), today's when it is missing, 8 when it is unreadable.
std::int32_t ParseStartTime(std::string_view text, const os2::DATETIME& today);
struct TStartParts {
  bool HasWeekday = false;
  std::int32_t Weekday = 0;  // when HasWeekday: 8 for an unreadable one
  std::string_view TimeOfDay;
};
// The weekday and the time of day ParseStartTime reads from a start text.
TStartParts SplitStartTime(std::string_view text);
