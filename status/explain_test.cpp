// Each trigger in words, with the timing the daemon really uses, and the commands as the
// daemon runs them.

#include "status/explain.h"

#include <gtest/gtest.h>

#include "base/watch_mode.h"
#include "status/check_test_support.h"

namespace {

using tavcheck_testing::TCheckFixture;

// Checks the wording of durations, triggers and commands against exact texts. Durations are tested
// by calling DurationText directly; the other tests pass an event file as text to Check and read
// the finished report, so parsing and event building are covered along with the wording. Events
// are compared by position, in the order in which the text defines them. Treshold, WatchMode and
// the DefaultFlagMode variable influence the result and have to be set before Check runs.
TEST(DurationText, CountsDaysHoursAndMinutes) {
  EXPECT_EQ(DurationText(1), "1 minute");
  EXPECT_EQ(DurationText(15), "15 minutes");
  EXPECT_EQ(DurationText(120), "2 hours");
  EXPECT_EQ(DurationText(1441), "1 day 1 minute");
  EXPECT_EQ(DurationText(10080 + 90), "7 days 1 hour 30 minutes");
  EXPECT_EQ(DurationText(0), "0 minutes");
}

// Adds nothing to the fixture; it only gives these tests their own suite name.
class ExplainTest : public TCheckFixture {};

TEST_F(ExplainTest, EveryTriggerInPlainWords) {
  // Caps the lateness where the period is long. The expected texts show the smaller of this value
  // and the period less one minute: 180 for the daily event, 119 for the two-hour one, 14 for the
  // quarter-hour one.
  Treshold = 180;
  // One event for each wording. EMPTY has a period of 0 and so can never start; CLEANUP has a
  // semaphore of its own and so gets a text of two parts, while STARTUP and HELPER have no trigger
  // and are told apart by name.
  const TCheckReport report = Check(
      "EVENT NIGHTLY TYPE TIME 23:30\n ECHO \"n\"\nEND\n"
      "EVENT WEEKLY TYPE TIME 3.10:00\n ECHO \"w\"\nEND\n"
      "EVENT TWOHOURS TYPE TIME 08:00 EVERY 02:00\n ECHO \"t\"\nEND\n"
      "EVENT MONDAYS TYPE TIME 1.06:00 SEP 48:00\n ECHO \"m\"\nEND\n"
      "EVENT QUARTER TYPE EVERY 00:15\n ECHO \"q\"\nEND\n"
      "EVENT EMPTY TYPE TIME 10:00 02:00\n ECHO \"e\"\nEND\n"
      "EVENT GO TYPE FLAG go.flg\n ECHO \"g\"\nEND\n"
      "EVENT NOTGO TYPE FLAG !go.flg PREPROCESS\n ECHO \"g\"\nEND\n"
      "EVENT INBOX TYPE MASK in/*.dat\n ECHO \"i\"\nEND\n"
      "EVENT READS TYPE CHANGE !data.txt\n ECHO \"r\"\nEND\n"
      "EVENT JOBS TYPE SEMAPHORE \\SEM32\\JOBS\\GO\n ECHO \"j\"\nEND\n"
      "EVENT ASK TYPE EVALUATE TavGetGlobalVar('go')\n ECHO \"a\"\nEND\n"
      "EVENT STARTUP TYPE NONE\n ECHO \"s\"\nEND\n"
      "EVENT CLEANUP TYPE SEMAPHORE \\SEM32\\END\n ECHO \"c\"\nEND\n"
      "EVENT HELPER TYPE NONE\n ECHO \"h\"\nEND\n");
  // In the order of the events above; a new event needs its text at the same place.
  const std::vector<std::string> expected = {
      "daily at 23:30, may start up to 180 minutes late",
      "weekly on Wednesday at 10:00, may start up to 180 minutes late",
      "every 2 hours, counted from 08:00 of the day the daemon starts, may start up to 119 minutes late",
      "every 2 days, counted from Monday 06:00, may start up to 180 minutes late",
      "every 15 minutes, first at start, may start up to 14 minutes late",
      "never: with a period of 0 minutes its window to start in is empty",
      "when go.flg exists; the flag is deleted after the run; seen at once, and checked every 5 s",
      "when go.flg does not exist; the flag is created (empty) before the run; seen at once, and checked every 5 s",
      "when a file matches in/*.dat; seen at once, and checked every 5 s",
      "when the last-access time of data.txt changes; checked every 5 s",
      "when \\SEM32\\JOBS\\GO is posted",
      "when the REXX condition TavGetGlobalVar('go') yields YES; checked every 5 s",
      "at start, before the watchers begin",
      "at the end, and when \\SEM32\\END is posted",
      "only when another event runs it (RUN)",
  };
  // An ASSERT, because the loop below indexes report.Events by the size of expected and would read
  // past the end of a shorter report.
  ASSERT_EQ(report.Events.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(report.Events[i].Trigger, expected[i]) << i;
}

// The event names no mode, so the variable decides: the flag is deleted before the run here, but
// after it in the test above, where the variable is not set by the test.
TEST_F(ExplainTest, AFlagWithoutAModeTakesTheDefaultFlagMode) {
  const testing_support::ScopedVariable mode("DefaultFlagMode", "PreProcess");
  const TCheckReport report = Check("EVENT GO TYPE FLAG go.flg\n ECHO \"g\"\nEND\n");
  ASSERT_EQ(report.Events.size(), 1u);
  EXPECT_EQ(report.Events[0].Trigger,
            "when go.flg exists; the flag is deleted before the run; seen at once, and checked every 5 s");
}

TEST_F(ExplainTest, FileTriggersArePolledOnlyWhenTheWatchModeIsPoll) {
  // Set before Check, because the trigger texts are made there and stored in the report.
  WatchMode = TWatchMode::Poll;
  const TCheckReport report = Check(
      "EVENT GO TYPE FLAG go.flg\n ECHO \"g\"\nEND\n"
      "EVENT INBOX TYPE MASK in/*.dat\n ECHO \"i\"\nEND\n"
      "EVENT WRITES TYPE CHANGE data.txt\n ECHO \"w\"\nEND\n");
  // Put back before the assertions: a failing ASSERT leaves the test at once and would hand Poll
  // mode on to later tests.
  WatchMode = TWatchMode::Inotify;
  ASSERT_EQ(report.Events.size(), 3u);
  EXPECT_EQ(report.Events[0].Trigger, "when go.flg exists; the flag is deleted after the run; checked every 5 s");
  EXPECT_EQ(report.Events[1].Trigger, "when a file matches in/*.dat; checked every 5 s");
  // Without the "!" the last-write time is watched. In Inotify mode this would read "seen at
  // once", so the polled wording comes from the mode alone.
  EXPECT_EQ(report.Events[2].Trigger, "when the last-write time of data.txt changes; checked every 5 s");
}

TEST_F(ExplainTest, CommandsAreShownAsTheCommentRuleLeavesThem) {
  // A semicolon inside quotes is text, one outside starts a comment: "; greet", "; rm a" and "; y"
  // are dropped, while "a; b" and "hello; world" stay whole.
  const TCheckReport report = Check(
      "EVENT X \"a; b\" GROUP 2 PRIORITY 7 TYPE NONE\n"
      "\tECHO \"hello; world\" ; greet\n"
      "  exec cp a b ; rm a\n"
      "  REXX\n"
      "  say 'x' ; y\n"
      "  XXER\n"
      "  RUN  y\n"
      "END\n");
  ASSERT_EQ(report.Events.size(), 1u);
  const TEventReport& event = report.Events[0];
  EXPECT_EQ(event.Name, "X");
  EXPECT_EQ(event.Comment, "a; b");
  EXPECT_EQ(event.Group, 2);
  EXPECT_EQ(event.Priority, 7);
  // Lines are counted from 1, and an event is reported at its EVENT line.
  EXPECT_EQ(event.Line, 1);
  EXPECT_EQ(event.Type, "NONE");
  // Leading blanks go, but the two spaces inside "RUN  y" stay. The REXX body follows its command,
  // indented by two spaces, and the closing XXER is not listed.
  EXPECT_EQ(event.Commands, (std::vector<std::string>{"ECHO \"hello; world\"", "exec cp a b", "REXX", "  say 'x'",
                                                      "RUN  y"}));
}

}  // namespace
