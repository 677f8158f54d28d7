// Local date and time texts, and the search for the moment of a local time.

#include "status/local_time.h"

#include "events/calendar.h"

namespace {

// Seconds from 1970 to 1 January 1996, 00:00 UTC.
constexpr os2::MOMENT kEpochOf1996 = 820454400;

// A value wider than the width is kept whole: 7 at width 2 gives "07", 12345 at width 4 stays
// "12345".
std::string Digits(unsigned value, int width) {
  std::string text = std::to_string(value);
  if (static_cast<int>(text.size()) < width) text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
  return text;
}

// Takes exactly count digits, so a sign or a blank fails. After a failure value may hold a partial
// number.
bool ReadDigits(std::string_view text, std::size_t at, std::size_t count, int& value) {
  if (text.size() < at + count) return false;
  value = 0;
  for (std::size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// Seconds and the weekday are left out, since ParseDateTime fills neither.
bool SameMinute(const os2::DATETIME& a, const os2::DATETIME& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hours == b.hours && a.minutes == b.minutes;
}

}  // namespace

std::string DateTimeText(const os2::DATETIME& moment, char separator) {
  return Digits(moment.year, 4) + "-" + Digits(moment.month, 2) + "-" + Digits(moment.day, 2) + separator +
         Digits(moment.hours, 2) + ":" + Digits(moment.minutes, 2);
}

std::string MinuteText(std::int32_t minutes, char separator) {
  return DateTimeText(DateTimeOfMinute(minutes), separator);
}

std::string WeekdayName(std::int32_t weekday) {
  static const char* const kNames[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  if (weekday < 0 || weekday > 6) return "day " + std::to_string(weekday);
  return kNames[weekday];
}

std::optional<os2::DATETIME> ParseDateTime(std::string_view text) {
  int year = 0, month = 0, day = 0, hours = 0, minutes = 0;
  // The length is tested first, which keeps the fixed indexes after it inside the text.
  if (text.size() != 16 || text[4] != '-' || text[7] != '-' || (text[10] != ' ' && text[10] != 'T') ||
      text[13] != ':')
    return std::nullopt;
  if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 5, 2, month) || !ReadDigits(text, 8, 2, day) ||
      !ReadDigits(text, 11, 2, hours) || !ReadDigits(text, 14, 2, minutes))
    return std::nullopt;
  // The month is checked before DaysInMonth is asked about it.
  if (year < 1996 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hours > 23 ||
      minutes > 59)
    return std::nullopt;
  os2::DATETIME moment{};
  moment.year = static_cast<os2::USHORT>(year);
  moment.month = static_cast<os2::BYTE>(month);
  moment.day = static_cast<os2::BYTE>(day);
  moment.hours = static_cast<os2::BYTE>(hours);
  moment.minutes = static_cast<os2::BYTE>(minutes);
  return moment;
}

std::optional<os2::MOMENT> MomentOf(const os2::DATETIME& local) {
  // The same wall-clock minute read as UTC; the local one lies within a day of it.
  const os2::MOMENT asUtc =
      kEpochOf1996 + static_cast<os2::MOMENT>(MinuteNumber(local)) * 60;
  // Going upwards in time makes the earlier of two equal local times win. For 02:30 on 27 October
  // 2024 in Berlin asUtc is 1729996200; the scan meets 1729989000 (UTC + 2) before 1729992600 (UTC
  // + 1). Berlin noon on 10 January is found 3600 seconds before asUtc.
  for (os2::MOMENT moment = asUtc - 26 * 3600; moment <= asUtc + 26 * 3600; moment += 60) {
    os2::DATETIME shown{};
    // A moment that cannot be converted is passed over and the search goes on.
    if (os2::LocalDateTimeAt(moment, &shown) == os2::NO_ERROR && SameMinute(shown, local)) return moment;
  }
  // Reached after the whole window when no moment shows that minute, as with an hour the clock
  // skips.
  return std::nullopt;
}
