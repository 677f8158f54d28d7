// The summary of the history per event: the last run with its outcome and duration, the
// last success, the failures of the last day; a missing database is not made.

#include "history/history_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "history/history_store.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono;

// Each test fills a scratch database through THistoryStore, then hands only its path to the reader
// functions and checks what comes back. The store sits in an inner block, so its destructor closes
// the database before the reader opens it. The summary and recent-run tests use fixed moments
// instead of the clock, so the expected texts and counts can be worked out by hand. Failures show
// as a non-empty Error, and the last test checks that reading leaves no file behind.
TEST(HistoryReader, SummarisesEachEvent) {
  testing_support::ScratchDir dir;
  const std::string path = dir.File("h.db");
  const THistoryTime now = sys_days{2027y / 1 / 3} + hours{12};
  {
    THistoryStore store;
    ASSERT_TRUE(store.Open(path)) << store.Error();
    const auto run = [&](const char* event, THistoryTime started, milliseconds took, bool failed) {
      THistoryRun one;
      one.Event = event;
      one.Started = started;
      one.Ended = started + took;
      one.Failed = failed;
      ASSERT_TRUE(store.Write(one));
    };
    // Failed, but outside the 24 hours before now: only the failures 2 hours and 1 hour before now
    // count, hence FailuresLastDay of 2 below.
    run("B", now - hours{30}, milliseconds{10}, true);   // more than a day ago
    run("B", now - hours{5}, milliseconds{20}, false);
    run("B", now - hours{2}, milliseconds{30}, true);
    run("B", now - hours{1}, milliseconds{1500}, true);
    // Written last yet expected at index 0, which shows that the summary goes by name and not by
    // the order of writing.
    run("A", now - hours{3}, milliseconds{250}, false);
  }
  const THistorySummary summary = ReadHistorySummary(path, now);
  ASSERT_EQ(summary.Error, "");
  ASSERT_EQ(summary.Events.size(), 2u);
  const TEventHistory& a = summary.Events[0];
  EXPECT_EQ(a.Event, "A");
  EXPECT_EQ(a.LastStarted, "2027-01-03T09:00:00.000Z");
  EXPECT_FALSE(a.LastFailed);
  EXPECT_EQ(a.LastDurationMs, 250);
  EXPECT_EQ(a.LastSuccess, "2027-01-03T09:00:00.000Z");
  EXPECT_EQ(a.FailuresLastDay, 0);
  const TEventHistory& b = summary.Events[1];
  EXPECT_EQ(b.LastStarted, "2027-01-03T11:00:00.000Z");
  EXPECT_TRUE(b.LastFailed);
  EXPECT_EQ(b.LastDurationMs, 1500);
  // 12:00 less 5 hours: the two later failures move LastStarted but leave the last success where
  // it was.
  EXPECT_EQ(b.LastSuccess, "2027-01-03T07:00:00.000Z");
  EXPECT_EQ(b.FailuresLastDay, 2);
}

// The latest first, as many as asked, of one event when one is named (exactly: a name
// that only looks like it, or holds SQL, matches nothing).
TEST(HistoryReader, RecentRunsLatestFirstAndFilteredByEvent) {
  testing_support::ScratchDir dir;
  const std::string path = dir.File("h.db");
  const THistoryTime start = sys_days{2027y / 1 / 3} + hours{12};
  {
    THistoryStore store;
    ASSERT_TRUE(store.Open(path)) << store.Error();
    for (int i = 0; i < 6; ++i) {
      THistoryRun one;
      // Groups 0, 2 and 4 go to EVEN, 1, 3 and 5 to ODD, so Group tells which turn of the loop
      // wrote a run.
      one.Event = i % 2 == 0 ? "EVEN" : "ODD";
      one.Group = static_cast<unsigned>(i);
      one.Trigger = "TIME";
      one.Started = start + minutes{i};
      one.Ended = one.Started + milliseconds{100 * i};
      one.Failed = i == 3;
      ASSERT_TRUE(store.Write(one));
    }
  }
  const TRecentRuns all = ReadRecentRuns(path, 4, "");
  ASSERT_EQ(all.Error, "");
  ASSERT_EQ(all.Runs.size(), 4u);
  EXPECT_EQ(all.Runs[0].Group, 5);
  EXPECT_EQ(all.Runs[0].Started, "2027-01-03T12:05:00.000Z");
  EXPECT_EQ(all.Runs[0].DurationMs, 500);
  EXPECT_EQ(all.Runs[3].Group, 2);
  // Latest first with a limit of 4 gives groups 5, 4, 3, 2, so index 2 is the failed run, group 3.
  EXPECT_TRUE(all.Runs[2].Failed);
  EXPECT_FALSE(all.Runs[1].Failed);

  const TRecentRuns odd = ReadRecentRuns(path, 100, "ODD");
  ASSERT_EQ(odd.Runs.size(), 3u);
  for (const TRecentRun& run : odd.Runs) EXPECT_EQ(run.Event, "ODD");
  EXPECT_EQ(odd.Runs[0].Trigger, "TIME");
  // Another case, a mere prefix, and a quote that would widen the condition if it were pasted into
  // the SQL.
  for (const char* none : {"odd", "OD", "ODD' OR '1'='1"}) EXPECT_TRUE(ReadRecentRuns(path, 100, none).Runs.empty()) << none;
  EXPECT_NE(ReadRecentRuns(dir.File("none.db"), 100, "").Error, "");
}

TEST(HistoryReader, NeverCreatesTheDatabase) {
  testing_support::ScratchDir dir;
  const THistorySummary summary = ReadHistorySummary(dir.File("none.db"), system_clock::now());
  EXPECT_NE(summary.Error, "");
  struct stat status {};
  EXPECT_NE(stat(dir.File("none.db").c_str(), &status), 0);
}

}  // namespace
