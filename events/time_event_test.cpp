// Time events with a clock the test sets: the TIME and EVERY arguments, the lateness, and
// the courses of a schedule over program starts, runs and restarts.

#include "events/time_event.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <vector>

#include "base/settings.h"
#include "events/calendar.h"
#include "events/last_run_file_store.h"
#include "events/trigger_test_support.h"
#include "exec/command_list.h"
#include "log/log.h"
#include "tests/support/test_support.h"

namespace {

using trigger_test::January2024;
using trigger_test::Message;
using trigger_test::TCapturedOutput;
using Kind = TTimeEvent::Kind;

// A moment of January 2024 as a minute number, the unit of NextRun and of the last-run records.
std::int32_t At(int day, int hours, int minutes) { return MinuteNumber(January2024(day, hours, minutes)); }

class TimeEventTest : public trigger_test::TSettingsFixture {
 protected:
  // The setting names the same file that LastRuns keeps, so removing SaveEvents in a test empties
  // the store.
  TimeEventTest() { SaveEvents = Dir.File("events.las"); }

  // The constructor reads the clock and Treshold, so a test sets both before it calls this. Every
  // event is named DAILY and therefore shares one record in the store.
  std::unique_ptr<TTimeEvent> Make(const std::string& arguments, Kind kind = Kind::Time) {
    return std::make_unique<TTimeEvent>(kind, "DAILY", 0, "", 0, trigger_test::NoCommands("DAILY"), arguments,
                                        LastRuns, Clock);
  }

  // Declared before LastRuns, whose initializer asks it for the file's path.
  testing_support::ScratchDir Dir;
  TLastRunFileStore LastRuns{Dir.File("events.las")};
};

TEST_F(TimeEventTest, ArgumentsGiveStartPeriodAndLateness) {
  SetClock(January2024(10, 9, 0));  // a Wednesday
  // Midnight, so the expected starts below read as minutes of the day: 23:30 is today + 1410.
  const std::int32_t today = At(10, 0, 0);
  // Lateness is 180 where the period allows it and otherwise one minute less than the period: 120
  // gives 119, while 180 still gives 180. In "10:00 02:00" the second word is taken as the
  // separator, which leaves nothing to parse, so the period is 0 and the lateness -1. Weekday 1 is
  // next met on the 15th, weekday 3 on the 10th itself.
  const struct {
    const char* arguments;
    Kind kind;
    std::int32_t nextRun, period, lateness;
  } cases[] = {
      {"23:30", Kind::Time, today + 1410, 1440, 180},
      {"1.08:00", Kind::Time, At(15, 8, 0), 10080, 180},
      {"3.10:00", Kind::Time, today + 600, 10080, 180},
      {"08:00 EVERY 02:00", Kind::Time, today + 480, 120, 119},
      {"08:00 EVERY 03:00", Kind::Time, today + 480, 180, 180},
      {"08:00   and    00:30", Kind::Time, today + 480, 30, 29},
      {"10:00 02:00", Kind::Time, today + 600, 0, -1},  // the lone word is the separator
      {"10", Kind::Time, today + 10, 1440, 180},
      {"ab:cd", Kind::Time, today, 1440, 180},
      {"08:00 x $80000000", Kind::Time, today + 480, INT32_MIN, INT32_MAX},  // wraps, no overflow
      {"00:30", Kind::Every, At(10, 9, 0), 30, 29},
      {"24:00", Kind::Every, At(10, 9, 0), 1440, 180},
  };
  for (const auto& c : cases) {
    const auto event = Make(c.arguments, c.kind);
    EXPECT_EQ(event->NextRun, c.nextRun) << c.arguments;
    EXPECT_EQ(event->Period, c.period) << c.arguments;
    EXPECT_EQ(event->Lateness, c.lateness) << c.arguments;
  }
}

// The period is a day, 1440 minutes. A Treshold equal to it is kept, and 1441 is cut to 1439, so
// that a window closes before the next one opens.
TEST_F(TimeEventTest, LatenessFollowsTreshold) {
  SetClock(January2024(10, 9, 0));
  const struct { std::int32_t treshold; std::int32_t lateness; } cases[] = {
      {180, 180}, {30, 30}, {1440, 1440}, {1441, 1439}, {0, 0},
  };
  for (const auto& c : cases) {
    Treshold = c.treshold;
    EXPECT_EQ(Make("08:00")->Lateness, c.lateness) << c.treshold;
  }
}

// One course of a schedule: the event is built at one moment, possibly with a run
// already recorded, then checked at the given moments.
struct TCheckStep {
  // The moment of the check, then what it must find. Both flags false means that the window has
  // not opened yet.
  os2::DATETIME now;
  bool due;
  bool overdue;
};
struct TCourse {
  const char* title;
  const char* arguments;
  Kind kind;
  std::int32_t treshold;
  os2::DATETIME built;
  // The minute of a run already in the store; without one, the first check makes up a record
  // itself.
  std::optional<std::int32_t> recorded;
  std::vector<TCheckStep> steps;
};

TEST_F(TimeEventTest, TypicalCourses) {
  const auto J = January2024;  // 8th: Monday, 10th: Wednesday
  // Some courses in numbers. Built at 14:00, the window of 10:00 ended at 13:00, so the first
  // check skips it and moves on to the 11th. A run recorded at 10:03 plus 1440 minutes lies past
  // 10:00 the next day, so the next run moves to 10:03. With period 0 and lateness -1 the window
  // ends at 9:59, before it opens; a skip adds 0 minutes, so the check at 10:00 skips it again.
  const std::vector<TCourse> courses = {
      {"started 09:00 without a record", "10:00", Kind::Time, 180, J(10, 9, 0), std::nullopt,
       {{J(10, 9, 0), false, false}, {J(10, 9, 59), false, false}, {J(10, 10, 0), true, false},
        {J(10, 10, 1), false, false}, {J(11, 9, 59), false, false}, {J(11, 10, 0), true, false}}},
      {"started 12:00 without a record", "10:00", Kind::Time, 180, J(10, 12, 0), std::nullopt,
       {{J(10, 12, 0), true, false}, {J(10, 12, 1), false, false}}},
      {"started 12:00 after yesterday's run", "10:00", Kind::Time, 180, J(10, 12, 0), At(9, 10, 0),
       {{J(10, 12, 0), true, false}}},
      {"started 14:00: overdue", "10:00", Kind::Time, 180, J(10, 14, 0), std::nullopt,
       {{J(10, 14, 0), false, true}, {J(10, 14, 1), false, false}, {J(11, 10, 0), true, false}}},
      {"restarted 11:00 after today's run at 10:00", "10:00", Kind::Time, 180, J(10, 11, 0), At(10, 10, 0),
       {{J(10, 11, 0), false, false}, {J(11, 9, 59), false, false}, {J(11, 10, 0), true, false}}},
      {"a run at 10:03 moves the next one to 10:03", "10:00", Kind::Time, 180, J(10, 11, 0), At(10, 10, 3),
       {{J(11, 10, 2), false, false}, {J(11, 10, 3), true, false}}},
      {"a window at 23:50 stays open past midnight", "23:50", Kind::Time, 30, J(10, 23, 0), std::nullopt,
       {{J(10, 23, 49), false, false}, {J(11, 0, 20), true, false}}},
      {"a window at 23:50 closes at 00:20", "23:50", Kind::Time, 30, J(10, 23, 0), std::nullopt,
       {{J(11, 0, 21), false, true}}},
      {"weekly on Monday, started on Wednesday", "1.08:00", Kind::Time, 180, J(10, 9, 0), std::nullopt,
       {{J(10, 9, 0), false, false}, {J(14, 8, 0), false, false}, {J(15, 7, 59), false, false},
        {J(15, 8, 0), true, false}, {J(16, 8, 0), false, false}}},
      {"weekly on Monday, started on Monday 07:00", "1.08:00", Kind::Time, 180, J(8, 7, 0), std::nullopt,
       {{J(8, 7, 0), false, false}, {J(8, 8, 0), true, false}}},
      {"weekly on Monday, started on Monday 09:00", "1.08:00", Kind::Time, 180, J(8, 9, 0), std::nullopt,
       {{J(8, 9, 0), true, false}, {J(8, 9, 1), false, false}, {J(15, 8, 0), true, false}}},
      {"every half hour from the start", "00:30", Kind::Every, 180, J(10, 9, 0), std::nullopt,
       {{J(10, 9, 0), true, false}, {J(10, 9, 29), false, false}, {J(10, 9, 30), true, false}}},
      {"an empty window is never due", "10:00 02:00", Kind::Time, 180, J(10, 9, 0), std::nullopt,
       {{J(10, 9, 58), false, false}, {J(10, 9, 59), false, true}, {J(10, 10, 0), false, true}}},
      {"the most negative period wraps", "08:00 x $80000000", Kind::Time, 180, J(10, 9, 0), std::nullopt,
       {{J(10, 9, 0), false, true}}},
  };
  for (const TCourse& course : courses) {
    SCOPED_TRACE(course.title);
    // All courses use the name DAILY, so a record left by the one before would shift this one's
    // next run.
    std::filesystem::remove(SaveEvents);
    Treshold = course.treshold;
    SetClock(course.built);
    const auto event = Make(course.arguments, course.kind);
    // Saving after the event is built is early enough: the constructor does not read the store,
    // each check does.
    if (course.recorded) LastRuns.SaveLastRun("DAILY", *course.recorded);
    std::uint64_t overdueSoFar = 0;
    for (const TCheckStep& step : course.steps) {
      SetClock(step.now);
      // A new capture for each step, so a message logged by an earlier check is not counted again.
      TCapturedOutput output;
      // Check alone moves NextRun on when it finds the event due, which is why a minute later it
      // is not due again although no run was executed or recorded.
      const bool due = event->Check();
      // Check returns false both for a skipped window and for one not yet open; the log message
      // tells them apart.
      const bool overdue = output.Contains(Message(str_EventTreshed, {0, "DAILY"}));
      EXPECT_EQ(due, step.due) << "on the " << int{step.now.day} << "th at " << int{step.now.hours} << ":"
                               << int{step.now.minutes};
      EXPECT_EQ(overdue, step.overdue) << "on the " << int{step.now.day} << "th at " << int{step.now.hours}
                                       << ":" << int{step.now.minutes};
      overdueSoFar += step.overdue ? 1 : 0;
      EXPECT_EQ(event->OverdueCount(), overdueSoFar);
      // The copy for other threads is stored at the end of each check and must not lag behind.
      EXPECT_EQ(event->NextRunMinute(), event->NextRun);
    }
  }
}

TEST_F(TimeEventTest, FirstCheckRecordsJustOverOnePeriodBeforeTheNextRun) {
  SetClock(January2024(10, 9, 0));
  const auto event = Make("10:00");
  EXPECT_FALSE(event->Check());
  // The next run, on the 10th at 10:00, less 1440 minutes and one more. A period after this record
  // is 9:59, which does not push the next run later. The record is written although the event was
  // not due.
  EXPECT_EQ(LastRuns.GetLastRun("DAILY"), At(9, 9, 59));
}

TEST_F(TimeEventTest, ExecuteRecordsTheMinuteOfTheRun) {
  SetClock(January2024(10, 10, 3));
  const auto event = Make("10:00");
  TCapturedOutput output;
  // Called without a check first: the record holds the minute of the clock, 10:03, and not the
  // 10:00 at which the window opened.
  event->Execute();
  EXPECT_EQ(LastRuns.GetLastRun("DAILY"), At(10, 10, 3));
  EXPECT_TRUE(output.Contains(Message(str_EventExecuted, {0, "DAILY"})));
}

TEST_F(TimeEventTest, DebugTracesNowLastRunNextRunAndLateness) {
  Debug = true;
  SetClock(January2024(10, 9, 0));
  const auto event = Make("10:00");
  // A record other than -1 keeps the check from making up its own, and one this old leaves the
  // next run at 10:00.
  LastRuns.SaveLastRun("DAILY", 1234);
  TCapturedOutput output;
  event->Check();
  const std::string& text = output.Text();
  const struct { std::string label; std::int32_t value; } lines[] = {
      {"DAILY" + ToCp866(" Текущее вpемя "), At(10, 9, 0)},
      {"DAILY" + ToCp866(" Вpемя последнего исполнения "), 1234},
      {"DAILY" + ToCp866(" Вpемя следующего исполнения "), At(10, 10, 0)},
      {"DAILY" + ToCp866(" Пpосpочка "), 180},
  };
  // Each search starts where the last line ended, so the four traces must also come in this order.
  std::size_t from = 0;
  for (const auto& line : lines) {
    const std::size_t at = text.find(line.label, from);
    ASSERT_NE(at, std::string::npos) << line.value;
    const std::size_t end = text.find('\n', at);
    // Looking no further than the end of the line ties each value to its own label.
    EXPECT_NE(text.substr(at, end - at).find(std::to_string(line.value)), std::string::npos) << line.value;
    from = end;
  }
}

TEST_F(TimeEventTest, NoTracesWithoutDebug) {
  SetClock(January2024(10, 9, 0));
  const auto event = Make("10:00");
  TCapturedOutput output;
  event->Check();
  // One label stands for all four, since the same test of Debug guards them together.
  EXPECT_FALSE(output.Contains(ToCp866(" Пpосpочка ")));
}

}  // namespace
