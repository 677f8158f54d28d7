// The summary of the history per event: the last run with its outcome and duration, the
// last success, the failures of the last day; a missing database is not made.

#include "history/history_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "history/history_store.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono;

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
    run("B", now - hours{30}, milliseconds{10}, true);   // more than a day ago
    run("B", now - hours{5}, milliseconds{20}, false);
    run("B", now - hours{2}, milliseconds{30}, true);
    run("B", now - hours{1}, milliseconds{1500}, true);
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
  EXPECT_EQ(b.LastSuccess, "2027-01-03T07:00:00.000Z");
  EXPECT_EQ(b.FailuresLastDay, 2);
}

TEST(HistoryReader, NeverCreatesTheDatabase) {
  testing_support::ScratchDir dir;
  const THistorySummary summary = ReadHistorySummary(dir.File("none.db"), system_clock::now());
  EXPECT_NE(summary.Error, "");
  struct stat status {};
  EXPECT_NE(stat(dir.File("none.db").c_str(), &status), 0);
}

}  // namespace
