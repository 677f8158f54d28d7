// The history writer: queued runs are written by its thread, a lone one without waiting for
// more or for the stop, the queue's bound drops runs and says so once, old runs go at its
// start, a database it cannot open is said once and the runs handed to it later do not wait.

#include "history/history_writer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "history/history_test_support.h"
#include "tests/support/process.h"
#include "tests/support/test_support.h"

namespace {

struct Reports {
  std::vector<std::string> Lines;
  THistoryReport Sink() {
    return [this](std::string_view text) { Lines.emplace_back(text); };
  }
};

THistoryRun RunOf(const std::string& event, THistoryTime started = std::chrono::system_clock::now()) {
  return {.Event = event, .Group = 1, .Trigger = "FLAG", .Started = started, .Ended = started,
          .Failed = false, .Commands = {{"exit 0", 0}}};
}

TEST(HistoryWriter, WritesWhatWasQueuedBeforeItEnds) {
  testing_support::ScratchDir dir;
  Reports reports;
  THistoryWriter writer({.Path = dir.File("h.db")}, reports.Sink());
  ASSERT_EQ(writer.Resume(), 0u);
  for (const char* name : {"A", "B", "C"}) writer.Submit(RunOf(name));
  writer.Stop();
  writer.WaitFor();
  EXPECT_EQ(QueryRows(dir.File("h.db"), "SELECT event FROM runs ORDER BY id"), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(reports.Lines.empty());
}

TEST(HistoryWriter, WritesALoneRunWhileItGoesOn) {
  testing_support::ScratchDir dir;
  Reports reports;
  THistoryWriter writer({.Path = dir.File("h.db")}, reports.Sink());
  ASSERT_EQ(writer.Resume(), 0u);
  writer.Submit(RunOf("ALONE"));
  // Neither more runs nor the writer's stop are needed for the run to reach the database.
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return QueryRows(dir.File("h.db"), "SELECT event FROM runs") == std::vector<std::string>{"ALONE"}; },
      10000));
  writer.Stop();
  writer.WaitFor();
  EXPECT_TRUE(reports.Lines.empty());
}

TEST(HistoryWriter, AFullQueueDropsRunsAndSaysSoOnce) {
  testing_support::ScratchDir dir;
  Reports reports;
  // Not resumed yet: nothing leaves the queue, as behind a disk that hangs.
  THistoryWriter writer({.Path = dir.File("h.db"), .Capacity = 2}, reports.Sink());
  for (const char* name : {"A", "B", "C", "D", "E"}) writer.Submit(RunOf(name));
  ASSERT_EQ(reports.Lines.size(), 1u);
  EXPECT_NE(reports.Lines[0].find("not recorded"), std::string::npos) << reports.Lines[0];
  ASSERT_EQ(writer.Resume(), 0u);
  writer.Stop();
  writer.WaitFor();
  EXPECT_EQ(QueryRows(dir.File("h.db"), "SELECT event FROM runs ORDER BY id"), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(reports.Lines.size(), 1u);
}

TEST(HistoryWriter, DeletesRunsOlderThanItsDaysAtStart) {
  testing_support::ScratchDir dir;
  const auto now = std::chrono::system_clock::now();
  {
    THistoryStore store;
    ASSERT_TRUE(store.Open(dir.File("h.db")));
    ASSERT_TRUE(store.Write(RunOf("OLD", now - std::chrono::days(11))));
    ASSERT_TRUE(store.Write(RunOf("KEPT", now - std::chrono::days(9))));
  }
  Reports reports;
  THistoryWriter writer({.Path = dir.File("h.db"), .Days = 10}, reports.Sink());
  ASSERT_EQ(writer.Resume(), 0u);
  writer.Stop();
  writer.WaitFor();
  EXPECT_EQ(QueryRows(dir.File("h.db"), "SELECT event FROM runs"), std::vector<std::string>{"KEPT"});
}

TEST(HistoryWriter, ADatabaseThatCannotBeOpenedIsSaidOnceAndRunsGoOn) {
  testing_support::ScratchDir dir;
  dir.Write("plain", "");
  Reports reports;
  THistoryWriter writer({.Path = dir.File("plain/h.db"), .Capacity = 4}, reports.Sink());
  ASSERT_EQ(writer.Resume(), 0u);
  // Each run handed over returns at once and is not written; the failure is not said again.
  for (int i = 0; i < 3; ++i) writer.Submit(RunOf("A"));
  writer.Stop();
  writer.WaitFor();
  ASSERT_EQ(reports.Lines.size(), 1u) << reports.Lines.back();
  EXPECT_NE(reports.Lines[0].find("cannot open the history database"), std::string::npos) << reports.Lines[0];
  EXPECT_NE(reports.Lines[0].find("plain/h.db"), std::string::npos) << reports.Lines[0];
}

}  // namespace
