// The calendar of time events: leap years, day numbers, minute numbers and the time texts.

#include "events/calendar.h"

#include <gtest/gtest.h>

#include "events/trigger_test_support.h"

namespace {

using trigger_test::January2024;

// 7 January 2024 is a Sunday.
constexpr std::int32_t kSunday7th = 10233;

TEST(CalendarTest, LeapYears) {
  // 2100 divides by 4 and by 100 but not by 400, so it is no leap year, while 2000 and 2400 are. A
  // plain every-fourth-year rule would pass all the other rows and fail only on 2100.
  const struct { std::int32_t year; bool leap; } cases[] = {
      {1996, true}, {1997, false}, {2000, true}, {2100, false}, {2400, true}, {2024, true}, {2023, false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsLeapYear(c.year), c.leap) << c.year;
}

TEST(CalendarTest, DaysInMonth) {
  // July and August both have 31 days, so a rule that simply alternates 31 and 30 through the year
  // fails from August on.
  const struct { std::int32_t year, month, days; } cases[] = {
      {2000, 2, 29}, {2100, 2, 28}, {1997, 2, 28}, {2024, 2, 29}, {2024, 1, 31}, {2024, 4, 30},
      {2024, 6, 30}, {2024, 9, 30}, {2024, 11, 30}, {2024, 7, 31}, {2024, 8, 31}, {2024, 12, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(DaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
}

TEST(CalendarTest, DayNumbersCountFromTheFirstOf1996) {
  // The first day is number 0, so the last day of the leap year 1996 is 365, not 366. 28 February
  // 1997 is then 366 + 31 + 27 = 424.
  const struct { std::int32_t year, month, day, number; } cases[] = {
      {1996, 1, 1, 0}, {1996, 12, 31, 365}, {1997, 2, 28, 424}, {1997, 3, 1, 425},
      {2000, 2, 29, 1520}, {2000, 3, 1, 1521}, {2024, 1, 7, kSunday7th}, {2100, 3, 1, 38045},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DayNumber(c.year, c.month, c.day), c.number) << c.year << "-" << c.month << "-" << c.day;
  // 2100 has no 29 February: 1 March follows 28 February directly.
  EXPECT_EQ(DayNumber(2100, 3, 1) - DayNumber(2100, 2, 28), 1);
}

TEST(CalendarTest, MinuteNumberIgnoresSeconds) {
  os2::DATETIME moment = January2024(7, 10, 5);
  moment.seconds = 59;
  EXPECT_EQ(MinuteNumber(moment), kSunday7th * 1440 + 605);
  // The month stays January, so the moment becomes 2 January 1996, 00:00: day number 1, hence 1 *
  // 1440 minutes.
  moment.year = 1996;
  moment.day = 2;
  moment.hours = 0;
  moment.minutes = 0;
  EXPECT_EQ(MinuteNumber(moment), 1440);
}

TEST(CalendarTest, ParseTime) {
  // Each side of the colon is read on its own, and an unreadable side counts as 0: in "1:2:3" the
  // minutes part is "2:3", which leaves 60. Without a colon the whole text is minutes. Neither
  // side is held to clock ranges, a "$" starts a hexadecimal number ($A hours are 600 minutes),
  // and a sign belongs to its own side only: "-1:30" is -60 + 30 = -30.
  const struct { const char* text; std::int32_t minutes; } cases[] = {
      {"10:00", 600}, {"23:30", 1410}, {"36:00", 2160}, {"00:90", 90}, {"10", 10}, {"", 0},
      {"ab:cd", 0}, {"1:ab", 60}, {"ab:15", 15}, {":30", 30}, {"2:", 120}, {"$A:00", 600},
      {"-1:30", -30}, {"1:2:3", 60}, {"08:00x", 480}, {"-2147483648", -2147483647 - 1}, {"0:-2147483648", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseTime(c.text), c.minutes) << '"' << c.text << '"';
}

TEST(CalendarTest, StartTimeWithoutDayIsToday) {
  const os2::DATETIME now = January2024(10, 12, 0);
  // The 10th is three days after Sunday the 7th.
  const std::int32_t midnight = (kSunday7th + 3) * 1440;
  EXPECT_EQ(ParseStartTime("10:00", now), midnight + 600);  // earlier today: still today
  EXPECT_EQ(ParseStartTime("23:30", now), midnight + 1410);
  EXPECT_EQ(ParseStartTime("10", now), midnight + 10);
  EXPECT_EQ(ParseStartTime("ab:cd", now), midnight);
}

TEST(CalendarTest, WeekdayStartsFromEveryWeekday) {
  // ahead[today] is the number of days from weekday today (0 is Sunday) to the wanted one,
  // wrapping at seven: from Thursday (4) to Wednesday (3) it is 6. A start on today's own weekday
  // gives 0, not 7.
  const struct { int wanted; int ahead[7]; } cases[] = {
      {0, {0, 6, 5, 4, 3, 2, 1}},
      {1, {1, 0, 6, 5, 4, 3, 2}},
      {3, {3, 2, 1, 0, 6, 5, 4}},
      {6, {6, 5, 4, 3, 2, 1, 0}},
      // An unreadable day part is weekday 8: 8 - today days ahead.
      {8, {8, 7, 6, 5, 4, 3, 2}},
  };
  for (const auto& c : cases) {
    for (int today = 0; today < 7; ++today) {
      // 7 to 13 January run from Sunday to Saturday. The clock stands at 9:00, after the 08:00
      // asked for, so the zeros in the table also show that a time already past today is not moved
      // on by a week.
      const os2::DATETIME now = January2024(7 + today, 9, 0);
      const std::string text = (c.wanted == 8 ? std::string("x") : std::to_string(c.wanted)) + ".08:00";
      EXPECT_EQ(ParseStartTime(text, now), (kSunday7th + today + c.ahead[today]) * 1440 + 480)
          << text << " from weekday " << today;
    }
  }
}

// The fields of the moment of minute number `minutes`.
void ExpectMoment(const os2::DATETIME& moment, std::int32_t year, std::int32_t month, std::int32_t day,
                  std::int32_t hours, std::int32_t minutesOfHour, std::int32_t weekday, std::int32_t minutes) {
  // The minute number goes into each message because a failure here is reported at this helper's
  // line, which does not tell which caller's row was wrong.
  EXPECT_EQ(moment.year, year) << minutes;
  EXPECT_EQ(moment.month, month) << minutes;
  EXPECT_EQ(moment.day, day) << minutes;
  EXPECT_EQ(moment.hours, hours) << minutes;
  EXPECT_EQ(moment.minutes, minutesOfHour) << minutes;
  EXPECT_EQ(moment.weekday, weekday) << minutes;
}

TEST(CalendarTest, MinuteNumbersGiveTheirDateBack) {
  const struct { std::int32_t year, month, day, hours, minutes, weekday; } cases[] = {
      {1996, 1, 1, 0, 0, 1},   {1996, 2, 29, 12, 34, 4}, {1996, 12, 31, 23, 59, 2}, {1997, 1, 1, 0, 0, 3},
      {2000, 2, 29, 6, 0, 2},  {2023, 12, 31, 23, 30, 0}, {2024, 1, 7, 10, 5, 0},   {2024, 3, 1, 0, 0, 5},
      {2100, 2, 28, 8, 0, 0},  {2100, 3, 1, 8, 0, 1},
  };
  for (const auto& c : cases) {
    // The number is built from the fields without MinuteNumber, so the two directions are not only
    // checked against each other. 29 February 1996, 12:34, is day 59: (59 * 24 + 12) * 60 + 34 =
    // 85714.
    const std::int32_t minutes = (DayNumber(c.year, c.month, c.day) * 24 + c.hours) * 60 + c.minutes;
    ExpectMoment(DateTimeOfMinute(minutes), c.year, c.month, c.day, c.hours, c.minutes, c.weekday, minutes);
    EXPECT_EQ(MinuteNumber(DateTimeOfMinute(minutes)), minutes);
  }
  // Before 1996 the numbers are negative.
  ExpectMoment(DateTimeOfMinute(-1), 1995, 12, 31, 23, 59, 0, -1);
  // The day must be rounded down, not towards zero: -8176258 is day -5678 plus 62 minutes, which
  // is 01:02. Truncation would give day -5677 and a remainder of -1378 minutes.
  ExpectMoment(DateTimeOfMinute(-8176258), 1980, 6, 15, 1, 2, 0, -8176258);
}

TEST(CalendarTest, TheTextsSplitAsTheParsersReadThem) {
  // A text without a colon leaves Hours at 0 and puts its number in Minutes. Minutes above 59 stay
  // as written and are not carried into the hours.
  const struct { const char* text; bool colon; std::int32_t hours, minutes; } times[] = {
      {"36:00", true, 36, 0}, {"10", false, 0, 10}, {"ab:75", true, 0, 75}, {"", false, 0, 0},
  };
  for (const auto& c : times) {
    const TTimeParts parts = SplitTime(c.text);
    EXPECT_EQ(parts.HasColon, c.colon) << c.text;
    EXPECT_EQ(parts.Hours, c.hours) << c.text;
    EXPECT_EQ(parts.Minutes, c.minutes) << c.text;
  }
  // The first dot ends the weekday, so "9.1.2" leaves "1.2" as the time of day. The weekday is not
  // checked against 0 to 6, and an unreadable one becomes 8. Without a dot Weekday is 0, the same
  // as Sunday, so HasWeekday must be asked first.
  const struct { const char* text; bool hasWeekday; std::int32_t weekday; const char* timeOfDay; } starts[] = {
      {"3.10:00", true, 3, "10:00"}, {"x.10:00", true, 8, "10:00"}, {"9.1.2", true, 9, "1.2"}, {"23:30", false, 0, "23:30"},
  };
  for (const auto& c : starts) {
    const TStartParts parts = SplitStartTime(c.text);
    EXPECT_EQ(parts.HasWeekday, c.hasWeekday) << c.text;
    EXPECT_EQ(parts.Weekday, c.weekday) << c.text;
    EXPECT_EQ(parts.TimeOfDay, c.timeOfDay) << c.text;
  }
}

}  // namespace
