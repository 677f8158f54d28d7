// The calendar of time events: leap years, day numbers from 1996 and the time texts.

#include "events/calendar.h"

#include "base/number.h"

namespace {

constexpr std::int32_t kFirstYear = 1996;
constexpr std::int32_t kUnreadableWeekday = 8;

std::int32_t NumberOrZero(std::string_view text) {
  std::int32_t value = 0;
  return ParseNumber(text, value) ? value : 0;
}

}  // namespace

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

std::int32_t CurrentMinutes() {
  os2::DATETIME now{};
  os2::DosGetDateTime(&now);
  return MinuteNumber(now);
}

std::int32_t ParseTime(std::string_view text) {
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) return NumberOrZero(text);
  const std::int32_t hours = NumberOrZero(text.substr(0, colon));
  const std::int32_t minutes = NumberOrZero(text.substr(colon + 1));
  return Add32(Multiply32(hours, 60), minutes);
}

std::int32_t ParseStartTime(std::string_view text, const os2::DATETIME& today) {
  const std::int32_t weekday = today.weekday;
  std::int32_t wanted = weekday;
  std::string_view timeOfDay = text;
  const std::size_t stop = text.find('.');
  if (stop != std::string_view::npos) {
    std::int32_t value = 0;
    wanted = ParseNumber(text.substr(0, stop), value) ? value : kUnreadableWeekday;
    timeOfDay = text.substr(stop + 1);
  }
  // The next day of the wanted weekday, today included.
  std::int32_t ahead = Add32(wanted, -weekday);
  if (wanted < weekday) ahead = Add32(ahead, 7);
  const std::int32_t startDay = Add32(DayNumber(today.year, today.month, today.day), ahead);
  return Add32(Multiply32(startDay, kMinutesPerDay), ParseTime(timeOfDay));
}

std::int32_t ParseStartTime(std::string_view text) {
  os2::DATETIME today{};
  os2::DosGetDateTime(&today);
  return ParseStartTime(text, today);
}
