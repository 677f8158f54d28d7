// The calendar of time events: leap years, day numbers from 1996 and the time texts.

#include "events/calendar.h"

#include "base/number.h"

namespace {

// Turns dates into minute numbers and back, and reads schedule texts onto the same scale.
// MinuteNumber builds on DayNumber, and DateTimeOfMinute walks the same year and month lengths in
// the other direction. ParseStartTime joins the day count with the weekday and time that the Split
// functions cut out of the text. No state is kept, and the parsers report no errors: an unreadable
// number becomes a fixed substitute value.
constexpr std::int32_t kFirstYear = 1996;
// Outside 0 to 6 and so never below today's weekday: ParseStartTime adds no week for it. On a
// Wednesday (3) it lands 8 - 3 = 5 days ahead.
constexpr std::int32_t kUnreadableWeekday = 8;

std::int32_t NumberOrZero(std::string_view text) {
  std::int32_t value = 0;
  return ParseNumber(text, value) ? value : 0;
}

}  // namespace

// The order of the tests matters: 2000 must meet the 400 rule before the 100 rule, which makes
// 2100 a common year.
bool IsLeapYear(std::int32_t year) {
  if (year % 400 == 0) return true;
  if (year % 100 == 0) return false;
  return year % 4 == 0;
}

std::int32_t DaysInMonth(std::int32_t year, std::int32_t month) {
  switch (month) {
    case 4: case 6: case 9: case 11: return 30;
    case 2: return IsLeapYear(year) ? 29 : 28;
    default: return 31;
  }
}

// Day 1 of a month adds nothing, hence the - 1: 1 March 1996 is 31 + 29 + 1 - 1 = 60.
std::int32_t DayNumber(std::int32_t year, std::int32_t month, std::int32_t day) {
  std::int32_t days = 0;
  for (std::int32_t y = kFirstYear; y < year; ++y) days += IsLeapYear(y) ? 366 : 365;
  for (std::int32_t m = 1; m < month; ++m) days += DaysInMonth(year, m);
  return days + day - 1;
}

std::int32_t MinuteNumber(const os2::DATETIME& moment) {
  const std::int32_t day = DayNumber(moment.year, moment.month, moment.day);
  return (day * 24 + moment.hours) * 60 + moment.minutes;
}

os2::DATETIME DateTimeOfMinute(std::int32_t minutes) {
  std::int64_t day = minutes / kMinutesPerDay;
  std::int64_t minuteOfDay = minutes % kMinutesPerDay;
  // Division truncates toward zero, so minutes before 1996 need a step back: -1 gives day 0 and
  // minute -1, corrected to day -1 and minute 1439, which is 31 December 1995, 23:59.
  if (minuteOfDay < 0) {
    minuteOfDay += kMinutesPerDay;
    --day;
  }
  os2::DATETIME moment{};
  // 1 January 1996 was a Monday.
  moment.weekday = static_cast<os2::BYTE>(((day + 1) % 7 + 7) % 7);
  // From here on day shrinks to an offset within the year, then within the month, so the weekday
  // had to be taken from the full count first.
  std::int32_t year = kFirstYear;
  while (day < 0) day += IsLeapYear(--year) ? 366 : 365;
  // The length is worked out anew after each ++year. Day 366 uses up the leap year 1996 and
  // becomes day 0 of 1997.
  for (std::int32_t length = IsLeapYear(year) ? 366 : 365; day >= length; length = IsLeapYear(year) ? 366 : 365) {
    day -= length;
    ++year;
  }
  std::int32_t month = 1;
  while (day >= DaysInMonth(year, month)) day -= DaysInMonth(year, month++);
  moment.year = static_cast<os2::USHORT>(year);
  moment.month = static_cast<os2::BYTE>(month);
  moment.day = static_cast<os2::BYTE>(day + 1);
  moment.hours = static_cast<os2::BYTE>(minuteOfDay / 60);
  moment.minutes = static_cast<os2::BYTE>(minuteOfDay % 60);
  return moment;
}

std::int32_t CurrentMinutes(const TClock& clock) { return MinuteNumber(clock.Now()); }

TTimeParts SplitTime(std::string_view text) {
  TTimeParts parts;
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    parts.Minutes = NumberOrZero(text);
    return parts;
  }
  parts.HasColon = true;
  parts.Hours = NumberOrZero(text.substr(0, colon));
  parts.Minutes = NumberOrZero(text.substr(colon + 1));
  return parts;
}

std::int32_t ParseTime(std::string_view text) {
  const TTimeParts parts = SplitTime(text);
  return Add32(Multiply32(parts.Hours, 60), parts.Minutes);
}

// TimeOfDay is a view into the caller's text, which must outlive the result.
TStartParts SplitStartTime(std::string_view text) {
  TStartParts parts;
  parts.TimeOfDay = text;
  const std::size_t stop = text.find('.');
  if (stop == std::string_view::npos) return parts;
  std::int32_t value = 0;
  parts.HasWeekday = true;
  parts.Weekday = ParseNumber(text.substr(0, stop), value) ? value : kUnreadableWeekday;
  parts.TimeOfDay = text.substr(stop + 1);
  return parts;
}

std::int32_t ParseStartTime(std::string_view text, const os2::DATETIME& today) {
  const std::int32_t weekday = today.weekday;
  const TStartParts parts = SplitStartTime(text);
  const std::int32_t wanted = parts.HasWeekday ? parts.Weekday : weekday;
  const std::string_view timeOfDay = parts.TimeOfDay;
  // The next day of the wanted weekday, today included.
  std::int32_t ahead = Add32(wanted, -weekday);
  // A weekday already past this week moves to the next: on Wednesday (3), "1.10:00" gives -2 + 7 =
  // 5 days ahead. Today's own weekday stays at 0, even when the time has passed.
  if (wanted < weekday) ahead = Add32(ahead, 7);
  const std::int32_t startDay = Add32(DayNumber(today.year, today.month, today.day), ahead);
  return Add32(Multiply32(startDay, kMinutesPerDay), ParseTime(timeOfDay));
}

