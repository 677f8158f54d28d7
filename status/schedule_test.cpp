// The next starts of daily, weekly and EVERY events, in Berlin's local time, against a
// last-run file written by the store's own code: catch-ups inside the window, skips beyond
// it, month and year ends, and both clock changes. The file keeps its bytes.

#include "status/schedule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "events/calendar.h"
#include "status/local_time.h"
#include "status/check_test_support.h"

namespace {

using tavcheck_testing::TCheckFixture;
using tavcheck_testing::TTimeZone;

std::int32_t Minute(const char* local) { return MinuteNumber(*ParseDateTime(local)); }

// One line per run: its local time, and what kind of start (or skip) it is.
std::vector<std::string> Runs(const TEventSchedule& schedule) {
  std::vector<std::string> lines;
  for (const TScheduledRun& run : schedule.Runs) {
    const std::string at = DateTimeText(run.At);
    switch (run.Kind) {
      case TRunKind::OnTime: lines.push_back(at); break;
      case TRunKind::CatchUp: lines.push_back(at + " catches up " + MinuteText(run.Due)); break;
      case TRunKind::Late: lines.push_back(at + " late for " + MinuteText(run.Due)); break;
      case TRunKind::Skipped: lines.push_back(at + " skips " + MinuteText(run.Due)); break;
      case TRunKind::Startup: lines.push_back(at + " as STARTUP"); break;
      case TRunKind::ByRun: lines.push_back(at + " by RUN as " + std::to_string(run.By) + " runs"); break;
    }
  }
  return lines;
}

struct TScheduleCase {
  const char* Name;
  const char* Arguments;  // TIME or EVERY and what follows
  const char* LastRun;    // null: no record
  const char* At;
  std::vector<std::string> Expected;
};

void PrintTo(const TScheduleCase& c, std::ostream* out) { *out << c.Name; }

class Schedules : public TCheckFixture, public ::testing::WithParamInterface<TScheduleCase> {};

TEST_P(Schedules, FollowTheDaemonsChecks) {
  const TScheduleCase& c = GetParam();
  TTimeZone berlin("Europe/Berlin");
  SaveEvents = Dir.File("events.las");
  SaveLastRun("OTHER", 1);
  if (c.LastRun != nullptr) SaveLastRun("JOB", Minute(c.LastRun));
  const std::string stored = Dir.Read("events.las");
  const TCheckReport report =
      Check(std::string("EVENT JOB TYPE ") + c.Arguments + "\n  ECHO \"job\"\nEND\n", c.At, c.Expected.size());
  ASSERT_EQ(report.Schedules.size(), 1u);
  const TEventSchedule& schedule = report.Schedules[0];
  EXPECT_EQ(schedule.LastRun, c.LastRun != nullptr ? Minute(c.LastRun) : -1);
  std::vector<std::string> runs = Runs(schedule);
  // The cases count starts and skips together; a skip kept after the last start is not asked for.
  runs.resize(std::min(runs.size(), c.Expected.size()));
  EXPECT_EQ(runs, c.Expected);
  EXPECT_EQ(Dir.Read("events.las"), stored);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Schedules,
    ::testing::Values(
        // The window of 10:00 stays open until 13:00; a start at 12:00 moves the next ones to 12:00.
        TScheduleCase{"DailyCatchUpInsideTheWindow", "TIME 10:00", "2024-01-09 10:00", "2024-01-10 12:00",
                      {"2024-01-10 12:00 catches up 2024-01-10 10:00", "2024-01-11 12:00", "2024-01-12 12:00"}},
        TScheduleCase{"DailySkipBeyondTheWindow", "TIME 10:00", "2024-01-09 10:00", "2024-01-10 14:00",
                      {"2024-01-10 14:00 skips 2024-01-10 10:00", "2024-01-11 10:00", "2024-01-12 10:00"}},
        TScheduleCase{"DailyAlreadyRunToday", "TIME 10:00", "2024-01-10 10:00", "2024-01-10 11:00",
                      {"2024-01-11 10:00", "2024-01-12 10:00"}},
        TScheduleCase{"DailyWithoutARecord", "TIME 10:00", nullptr, "2024-01-10 09:00",
                      {"2024-01-10 10:00", "2024-01-11 10:00"}},
        TScheduleCase{"MonthEnd", "TIME 23:30", "2024-01-30 23:30", "2024-01-31 20:00",
                      {"2024-01-31 23:30", "2024-02-01 23:30"}},
        TScheduleCase{"LeapDay", "TIME 06:00", "2024-02-27 06:00", "2024-02-28 05:00",
                      {"2024-02-28 06:00", "2024-02-29 06:00", "2024-03-01 06:00"}},
        TScheduleCase{"YearEnd", "TIME 23:50", "2023-12-30 23:50", "2023-12-31 23:00",
                      {"2023-12-31 23:50", "2024-01-01 23:50"}},
        // Started after midnight, the daemon takes today's 23:50: yesterday's window, open until
        // 02:50, is never looked at.
        TScheduleCase{"RestartAfterMidnightLeavesYesterdaysWindow", "TIME 23:50", "2024-01-09 23:50",
                      "2024-01-11 00:20", {"2024-01-11 23:50", "2024-01-12 23:50"}},
        TScheduleCase{"WeeklyFromMonday", "TIME 3.10:00", nullptr, "2024-01-08 09:00",
                      {"2024-01-10 10:00", "2024-01-17 10:00", "2024-01-24 10:00"}},
        TScheduleCase{"WeeklyOverTheYearEnd", "TIME 0.12:00", "2023-12-24 12:00", "2023-12-28 09:00",
                      {"2023-12-31 12:00", "2024-01-07 12:00"}},
        TScheduleCase{"WeeklyCatchUpOnItsDay", "TIME 1.08:00", "2024-01-01 08:00", "2024-01-08 09:00",
                      {"2024-01-08 09:00 catches up 2024-01-08 08:00", "2024-01-15 09:00"}},
        TScheduleCase{"EveryWithoutARecordStartsAtOnce", "EVERY 00:15", nullptr, "2024-01-10 09:00",
                      {"2024-01-10 09:00", "2024-01-10 09:15", "2024-01-10 09:30"}},
        TScheduleCase{"EveryGoesOnFromItsLastRun", "EVERY 00:15", "2024-01-10 08:50", "2024-01-10 09:00",
                      {"2024-01-10 09:05", "2024-01-10 09:20"}},
        TScheduleCase{"EveryOverTheYearEnd", "EVERY 00:30", nullptr, "2023-12-31 23:15",
                      {"2023-12-31 23:15", "2023-12-31 23:45", "2024-01-01 00:15"}},
        // Summer time begins: 02:00 becomes 03:00, so 02:30 never shows.
        TScheduleCase{"DailyInTheLostHour", "TIME 02:30", "2024-03-30 02:30", "2024-03-30 12:00",
                      {"2024-03-31 03:00 late for 2024-03-31 02:30", "2024-04-01 03:00"}},
        TScheduleCase{"EveryOverTheLostHour", "EVERY 00:30", nullptr, "2024-03-31 01:15",
                      {"2024-03-31 01:15", "2024-03-31 01:45", "2024-03-31 03:00 skips 2024-03-31 02:15",
                       "2024-03-31 03:00 late for 2024-03-31 02:45", "2024-03-31 03:30"}},
        // Summer time ends: 03:00 becomes 02:00, so 02:00 to 02:59 show twice.
        TScheduleCase{"DailyInTheDoubledHourRunsOnce", "TIME 02:30", "2024-10-26 02:30", "2024-10-27 01:00",
                      {"2024-10-27 02:30", "2024-10-28 02:30"}},
        TScheduleCase{"EveryOverTheDoubledHour", "EVERY 00:30", nullptr, "2024-10-27 01:50",
                      {"2024-10-27 01:50", "2024-10-27 02:20", "2024-10-27 02:50", "2024-10-27 03:20",
                       "2024-10-27 03:50"}}),
    [](const ::testing::TestParamInfo<TScheduleCase>& info) { return std::string(info.param.Name); });

class ScheduleTest : public TCheckFixture {};

// 02:50 in summer time and 03:20 in winter time lie 90 minutes apart.
TEST_F(ScheduleTest, TheDoubledHourLastsItsRealTime) {
  TTimeZone berlin("Europe/Berlin");
  const TCheckReport report = Check("EVENT JOB TYPE EVERY 00:30\n  ECHO \"job\"\nEND\n", "2024-10-27 01:50", 4);
  ASSERT_EQ(report.Schedules.size(), 1u);
  const auto& runs = report.Schedules[0].Runs;
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_EQ(runs[2].At.timezone, -120);
  EXPECT_EQ(runs[3].At.timezone, -60);
}

// What lay due between the last run and the first start is neither started nor reported.
TEST_F(ScheduleTest, RunsDueWhileTheDaemonWasDownAreCounted) {
  SaveEvents = Dir.File("events.las");
  SaveLastRun("JOB", Minute("2024-01-05 10:00"));
  SaveLastRun("SOON", Minute("2024-01-10 08:30"));
  SaveLastRun("NIGHT", Minute("2024-01-09 23:50"));
  const TCheckReport report = Check(
      "EVENT JOB TYPE TIME 10:00\n  ECHO \"job\"\nEND\n"
      "EVENT SOON TYPE EVERY 00:30\n  ECHO \"soon\"\nEND\n"
      "EVENT NIGHT TYPE TIME 23:50\n  ECHO \"night\"\nEND\n",
      "2024-01-11 00:20", 1);
  ASSERT_EQ(report.Schedules.size(), 3u);
  const TEventSchedule& job = report.Schedules[0];
  EXPECT_EQ(job.Missed, 5u);  // 6 to 10 January; 11 January comes
  EXPECT_EQ(MinuteText(job.FirstMissed), "2024-01-06 10:00");
  EXPECT_EQ(MinuteText(job.LastMissed), "2024-01-10 10:00");
  EXPECT_EQ(report.Schedules[1].Missed, 30u);  // 09:00 to 23:30; the start at 00:20 stands for 00:00
  const TEventSchedule& night = report.Schedules[2];
  EXPECT_EQ(night.Missed, 1u);
  EXPECT_EQ(MinuteText(night.FirstMissed), "2024-01-10 23:50");
}

TEST_F(ScheduleTest, TheRecordOfAFirstCheckMissesNothing) {
  SaveEvents = Dir.File("events.las");
  // What the daemon's first check stores for a weekly event due on 15 January at 08:00.
  SaveLastRun("JOB", Minute("2024-01-08 07:59"));
  const TCheckReport report = Check("EVENT JOB TYPE TIME 1.08:00\n  ECHO \"job\"\nEND\n", "2024-01-10 09:00", 1);
  ASSERT_EQ(report.Schedules.size(), 1u);
  EXPECT_EQ(Runs(report.Schedules[0]), (std::vector<std::string>{"2024-01-15 08:00"}));
  EXPECT_EQ(report.Schedules[0].Missed, 0u);
}

TEST_F(ScheduleTest, AnEventThatCanNeverRunHasNoStarts) {
  const TCheckReport report = Check("EVENT JOB TYPE TIME 10:00 02:00\n  ECHO \"job\"\nEND\n");
  ASSERT_EQ(report.Schedules.size(), 1u);
  EXPECT_TRUE(report.Schedules[0].Never);
  EXPECT_TRUE(report.Schedules[0].Runs.empty());
}

TEST_F(ScheduleTest, ALongPeriodStillGivesItsStarts) {
  const TCheckReport report = Check("EVENT JOB TYPE TIME 10:00 X 8760:00\n  ECHO \"job\"\nEND\n", "2024-01-10 09:00", 3);
  ASSERT_EQ(report.Schedules.size(), 1u);
  EXPECT_EQ(Runs(report.Schedules[0]),
            (std::vector<std::string>{"2024-01-10 10:00", "2025-01-09 10:00", "2026-01-09 10:00"}));
}

// A schedule many periods behind catches up one period per check, twelve checks a minute.
TEST_F(ScheduleTest, AScheduleFarBehindSkipsOnePeriodPerCheck) {
  Treshold = 0;
  const TCheckReport report = Check("EVENT JOB TYPE TIME 08:00 X 00:01\n  ECHO \"job\"\nEND\n", "2024-01-10 08:30", 1);
  ASSERT_EQ(report.Schedules.size(), 1u);
  const TEventSchedule& schedule = report.Schedules[0];
  EXPECT_EQ(schedule.Starts, 1u);
  // 12 skips at 08:30 bring the next run to 08:12, 12 at 08:31 to 08:24, 8 at 08:32 to 08:32.
  EXPECT_EQ(schedule.Skips, 32u);
  ASSERT_FALSE(schedule.Runs.empty());
  EXPECT_EQ(DateTimeText(schedule.Runs.back().At), "2024-01-10 08:32");
}

// Events that share a record: RUN in a running time event records the runs of the time
// events it enters (also through NONE events), STARTUP records its own run and those of
// its RUNs before the first pass, and two events of one name read and write one record.
// A record lands when the watcher's pass that found its run due is over. The cases'
// events are numbered by their place in the file.
struct TSharedCase {
  const char* Name;
  const char* Events;
  const char* At;
  std::size_t Event;  // whose starts are looked at
  std::vector<std::string> Expected;
};

void PrintTo(const TSharedCase& c, std::ostream* out) { *out << c.Name; }

class SharedRecords : public TCheckFixture, public ::testing::WithParamInterface<TSharedCase> {};

TEST_P(SharedRecords, MoveTheStartsAsTheDaemonsRecordsDo) {
  const TSharedCase& c = GetParam();
  // The same starts whatever number of them is asked for.
  for (const std::size_t next : {c.Expected.size(), c.Expected.size() + 4}) {
    const TCheckReport report = Check(c.Events, c.At, next);
    std::vector<std::string> runs;
    for (const TEventSchedule& schedule : report.Schedules) {
      if (schedule.Index == c.Event) runs = Runs(schedule);
    }
    runs.resize(std::min(runs.size(), c.Expected.size()));
    EXPECT_EQ(runs, c.Expected) << "--next " << next;
    TearDown();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SharedRecords,
    ::testing::Values(
        // A catches up at 10:29 and records B then: B's 12:00 moves to 10:29 the next day,
        // where B is due in the same pass as A, before A's RUN records it again.
        TSharedCase{"RunOfATimeEventRecordsItsRun",
                    "EVENT A TYPE TIME 10:00\n  RUN B\nEND\nEVENT B TYPE TIME 12:00\n  ECHO \"b\"\nEND\n",
                    "2024-01-10 10:29", 1,
                    {"2024-01-10 10:29 by RUN as 0 runs", "2024-01-11 10:29", "2024-01-11 10:29 by RUN as 0 runs",
                     "2024-01-12 10:29"}},
        // Every ten minutes T0's RUN moves T1's own start a day on: T1 only ever runs by RUN.
        TSharedCase{"AnEveryRunKeepsPushingTheOwnStart",
                    "EVENT T0 TYPE EVERY 00:10\n  RUN T1\nEND\nEVENT T1 TYPE TIME 12:00\n  ECHO \"t\"\nEND\n",
                    "2024-01-10 11:55", 1,
                    {"2024-01-10 11:55 by RUN as 0 runs", "2024-01-10 12:05 by RUN as 0 runs", "2024-01-10 12:15 by RUN as 0 runs",
                     "2024-01-10 12:25 by RUN as 0 runs", "2024-01-10 12:35 by RUN as 0 runs"}},
        TSharedCase{"ThroughANoneEvent",
                    "EVENT A TYPE TIME 10:00\n  RUN N\nEND\nEVENT N TYPE NONE\n  RUN B\nEND\n"
                    "EVENT B TYPE TIME 12:00\n  ECHO \"b\"\nEND\n",
                    "2024-01-10 09:00", 2, {"2024-01-10 10:00 by RUN as 0 runs", "2024-01-11 10:00", "2024-01-11 10:00 by RUN as 0 runs"}},
        // A RUN that finds its event running in the chain already is refused: no record.
        TSharedCase{"ARunBackIntoTheChainRecordsNothing",
                    "EVENT A TYPE TIME 10:00\n  RUN N\nEND\nEVENT N TYPE NONE\n  RUN A\nEND\n", "2024-01-10 09:00", 0,
                    {"2024-01-10 10:00", "2024-01-11 10:00"}},
        // STARTUP runs at 09:00 and records it: its own next start is a day after that.
        TSharedCase{"AStartupWithATimeTrigger", "EVENT STARTUP TYPE TIME 10:00\n  ECHO \"s\"\nEND\n",
                    "2024-01-10 09:00", 0, {"2024-01-10 09:00 as STARTUP", "2024-01-11 09:00", "2024-01-12 09:00"}},
        TSharedCase{"AStartupThatRunsATimeEvent",
                    "EVENT STARTUP TYPE NONE\n  RUN B\nEND\nEVENT B TYPE TIME 12:00\n  ECHO \"b\"\nEND\n",
                    "2024-01-10 09:00", 1, {"2024-01-10 09:00 by RUN as 0 runs", "2024-01-11 09:00", "2024-01-12 09:00"}},
        // The first JOB's first check stores 9 January 09:59 and its 10:00 run 10 January
        // 10:00, which moves the second one's 16:00 to the next day's 10:00; from then on
        // both are due in one pass.
        TSharedCase{"TwoEventsOfOneName",
                    "EVENT JOB TYPE TIME 10:00\n  ECHO \"1\"\nEND\nEVENT JOB TYPE TIME 16:00\n  ECHO \"2\"\nEND\n",
                    "2024-01-10 09:00", 1, {"2024-01-11 10:00", "2024-01-12 10:00", "2024-01-13 10:00"}},
        // The second JOB has no mutex: its runs are refused before its block, so its RUN never runs.
        TSharedCase{"ASecondEventOfANameRunsNoBlock",
                    "EVENT JOB TYPE TIME 10:00\n  ECHO \"1\"\nEND\nEVENT JOB TYPE TIME 10:00\n  RUN B\nEND\n"
                    "EVENT B TYPE TIME 12:00\n  ECHO \"b\"\nEND\n",
                    "2024-01-10 09:00", 2, {"2024-01-10 12:00", "2024-01-11 12:00"}},
        // A second JOB that can never run still makes the first check, which the first one reads.
        TSharedCase{"AFirstCheckOfAnEventThatNeverRuns",
                    "EVENT JOB TYPE TIME 08:00 X\n  ECHO \"1\"\nEND\nEVENT JOB TYPE TIME 10:00\n  ECHO \"2\"\nEND\n",
                    "2024-01-10 07:00", 1, {"2024-01-11 07:59", "2024-01-12 07:59"}}),
    [](const ::testing::TestParamInfo<TSharedCase>& info) { return std::string(info.param.Name); });

// Which record is a run and which only what a first check stored: the first check of a
// daily 17:00 event stores 16:59 the day before, of a weekly one a week and a minute
// before its start; a RUN that may have written the minute leaves it open; an EVERY
// event's first check is followed by its run at once.
TEST_F(ScheduleTest, TellsFirstChecksFromRuns) {
  SaveEvents = Dir.File("events.las");
  SaveLastRun("DAILY", Minute("2024-01-08 16:59"));
  SaveLastRun("RAN", Minute("2024-01-09 17:05"));
  SaveLastRun("WEEKLY", Minute("2024-01-01 07:59"));
  SaveLastRun("SHIFTED", Minute("2024-01-09 08:59"));
  SaveLastRun("ENTERED", Minute("2024-01-09 11:59"));
  SaveLastRun("OFTEN", Minute("2024-01-09 11:59"));
  const TCheckReport report = Check(
      "EVENT DAILY TYPE TIME 17:00\n  ECHO \"d\"\nEND\n"
      "EVENT RAN TYPE TIME 17:00\n  ECHO \"r\"\nEND\n"
      "EVENT WEEKLY TYPE TIME 1.08:00\n  ECHO \"w\"\nEND\n"
      "EVENT SHIFTED TYPE TIME 1.08:00\n  ECHO \"s\"\nEND\n"
      "EVENT ENTERED TYPE TIME 12:00\n  ECHO \"e\"\nEND\n"
      "EVENT OFTEN TYPE EVERY 00:10\n  RUN ENTERED\nEND\n"
      "EVENT NEW TYPE TIME 12:00\n  ECHO \"n\"\nEND\n",
      "2024-01-10 09:00", 1);
  ASSERT_EQ(report.Schedules.size(), 7u);
  const TRecordKind expected[] = {TRecordKind::FirstCheck,      TRecordKind::Run, TRecordKind::FirstCheck,
                                  TRecordKind::Run,             TRecordKind::RunOrFirstCheck, TRecordKind::Run,
                                  TRecordKind::None};
  for (std::size_t i = 0; i < 7; ++i) {
    EXPECT_EQ(report.Schedules[i].Record, expected[i]) << report.Events[i].Name;
  }
  // The daily event's first check was made on the 9th before 17:00: that run was missed.
  EXPECT_EQ(report.Schedules[0].Missed, 1u);
  EXPECT_EQ(MinuteText(report.Schedules[0].FirstMissed), "2024-01-09 17:00");
  const std::string text = TextReport(report);
  EXPECT_NE(text.find("  last run: never (first check 2024-01-08 16:59)\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  last run: 2024-01-09 17:05\n"), std::string::npos) << text;
  EXPECT_NE(text.find("  last run: 2024-01-09 11:59 (or first check)\n"), std::string::npos) << text;
  const std::string json = JsonReport(report);
  EXPECT_NE(json.find("\"last_run\":null,\"next\":[\"2024-01-10T17:00\"]"), std::string::npos) << json;
  EXPECT_NE(json.find("\"record\":{\"at\":\"2024-01-08T16:59\",\"kind\":\"first_check\"}"), std::string::npos) << json;
}

}  // namespace
