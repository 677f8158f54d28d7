// Local date and time texts and the moment of a local time, through both clock changes.

#include "status/local_time.h"

#include <gtest/gtest.h>

#include "status/check_test_support.h"

namespace {

TEST(LocalTime, ReadsRealDatesOnly) {
  const auto at = ParseDateTime("2024-02-29 23:59");
  ASSERT_TRUE(at);
  EXPECT_EQ(DateTimeText(*at), "2024-02-29 23:59");
  EXPECT_EQ(DateTimeText(*ParseDateTime("2024-01-05T07:08"), 'T'), "2024-01-05T07:08");
  for (const char* bad : {"2023-02-29 10:00", "2024-13-01 10:00", "2024-01-01 24:00", "2024-01-01 10:60",
                          "1995-12-31 10:00", "2024-1-01 10:00", "2024-01-01 10:00 ", "tomorrow", ""}) {
    EXPECT_FALSE(ParseDateTime(bad)) << bad;
  }
}

TEST(LocalTime, MinuteNumbersAndWeekdaysReadBack) {
  EXPECT_EQ(MinuteText(0), "1996-01-01 00:00");
  EXPECT_EQ(MinuteText(-1, 'T'), "1995-12-31T23:59");
  EXPECT_EQ(WeekdayName(3), "Wednesday");
  EXPECT_EQ(WeekdayName(8), "day 8");
}

TEST(LocalTime, TheMomentOfALocalTimeFollowsTheClockChanges) {
  tavcheck_testing::TTimeZone berlin("Europe/Berlin");
  // Winter: UTC + 1; summer: UTC + 2.
  EXPECT_EQ(MomentOf(*ParseDateTime("2024-01-10 12:00")), 1704884400);
  EXPECT_EQ(MomentOf(*ParseDateTime("2024-07-10 12:00")), 1720605600);
  // 02:30 on 31 March does not exist; 02:30 on 27 October comes twice, the first is meant.
  EXPECT_FALSE(MomentOf(*ParseDateTime("2024-03-31 02:30")));
  EXPECT_EQ(MomentOf(*ParseDateTime("2024-10-27 02:30")), 1729989000);
}

}  // namespace
