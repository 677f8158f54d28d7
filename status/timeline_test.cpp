// The timeline of the next days at a fixed clock: each start and skip at its real minute,
// a missed run skipped at the start, the spring's lost hour, and the ticks of hours and days.

#include "status/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "events/calendar.h"
#include "status/check_test_support.h"
#include "status/local_time.h"

namespace {

using tavcheck_testing::TCheckFixture;
using tavcheck_testing::TTimeZone;

class TimelineTest : public TCheckFixture {
 protected:
  TTimeline Build(const std::string& events, const char* at, std::int64_t days = kTimelineDays) {
    Dir.Write("events.tav", events);
    ScreenOut = CharSetOf("");
    return BuildTimeline(Dir.File("events.tav"), Dir.File("events.las"), *MomentOf(*ParseDateTime(at)), days);
  }
};

std::int32_t Minute(const char* local) { return MinuteNumber(*ParseDateTime(local)); }

// "minute kind due-minute" for each run.
std::vector<std::string> Marks(const TTimelineEvent& event) {
  std::vector<std::string> marks;
  for (const TTimelineRun& run : event.Runs) {
    marks.push_back(std::to_string(run.Minute) + (run.Kind == TRunKind::Skipped ? " skip " : " run ") +
                    std::to_string(run.DueMinute));
  }
  return marks;
}

TEST_F(TimelineTest, EveryRunOfTheWeekAtItsMinuteWithTheMissedOneSkipped) {
  TTimeZone utc("UTC");
  Treshold = 60;
  // The daily run of 08:00 today was missed by 90 minutes, more than its 60.
  SaveLastRun("DAILY", Minute("2024-01-09 08:00"));
  const TTimeline timeline = Build(
      "EVENT DAILY TYPE TIME 08:00\n ECHO \"d\"\nEND\n"
      "EVENT OFTEN TYPE TIME 10:00 EVERY 06:00\n ECHO \"o\"\nEND\n"
      "EVENT GO TYPE FLAG go.flg\n ECHO \"g\"\nEND\n",
      "2024-01-10 09:30");
  EXPECT_EQ(timeline.Minutes, 7 * 1440);
  ASSERT_EQ(timeline.Events.size(), 2u);
  EXPECT_EQ(timeline.Events[0].Index, 0u);
  EXPECT_EQ(timeline.Events[0].Lateness, 60);
  const std::vector<std::string> daily = {"0 skip -90",  "1350 run 1350", "2790 run 2790", "4230 run 4230",
                                          "5670 run 5670", "7110 run 7110", "8550 run 8550", "9990 run 9990"};
  EXPECT_EQ(Marks(timeline.Events[0]), daily);
  const TTimelineEvent& often = timeline.Events[1];
  EXPECT_EQ(often.Index, 1u);
  ASSERT_EQ(often.Runs.size(), 28u);
  EXPECT_EQ(Marks(often)[0], "30 run 30");
  EXPECT_EQ(Marks(often)[1], "390 run 390");
  EXPECT_EQ(Marks(often).back(), "9750 run 9750");
  EXPECT_EQ(DateTimeText(often.Runs[1].At), "2024-01-10 16:00");
  // Hours from 10:00 to 09:00 the next day, midnights from Thursday on.
  ASSERT_EQ(timeline.Hours.size(), 24u);
  EXPECT_EQ(timeline.Hours[0].Minute, 30);
  EXPECT_EQ(timeline.Hours[0].Label, "10:00");
  EXPECT_EQ(timeline.Hours[14].Label, "00:00");
  ASSERT_EQ(timeline.Days.size(), 7u);
  EXPECT_EQ(timeline.Days[0].Minute, 870);
  EXPECT_EQ(timeline.Days[0].Label, "Thu 11");
}

// From Saturday noon in Berlin the night to Sunday 31 March 2024 lacks 02:00..02:59: the
// daily 04:00 run comes 16 local hours but 15 real ones later, and no tick says 02:00.
// The day's own 04:00, 8 hours before a start without a record, is skipped at once.
TEST_F(TimelineTest, TheSpringsLostHourIsNoMinuteOfThePicture) {
  TTimeZone berlin("Europe/Berlin");
  const TTimeline timeline = Build("EVENT EARLY TYPE TIME 04:00\n ECHO \"e\"\nEND\n", "2024-03-30 12:00", 2);
  ASSERT_EQ(timeline.Events.size(), 1u);
  const std::vector<std::string> early = {"0 skip -480", "900 run 900", "2340 run 2340"};
  EXPECT_EQ(Marks(timeline.Events[0]), early);
  std::vector<std::string> labels;
  for (const TTimelineTick& tick : timeline.Hours) labels.push_back(tick.Label);
  EXPECT_EQ(std::count(labels.begin(), labels.end(), "02:00"), 0);
  ASSERT_GE(timeline.Hours.size(), 16u);
  EXPECT_EQ(timeline.Hours[14].Label, "03:00");
  EXPECT_EQ(timeline.Hours[14].Minute, 14 * 60);
  EXPECT_EQ(timeline.Hours[15].Label, "04:00");
}

TEST_F(TimelineTest, AFileThatDoesNotLoadHasNoEventsButItsTicks) {
  TTimeZone utc("UTC");
  const TTimeline timeline = Build("EVENT BROKEN TYPE\n", "2024-01-10 09:30", 1);
  EXPECT_TRUE(timeline.Events.empty());
  EXPECT_EQ(timeline.Hours.size(), 24u);
}

}  // namespace
