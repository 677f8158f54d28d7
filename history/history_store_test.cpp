// The history database: a run and its commands written and read back, and a batch of runs,
// the stable schema, the times in UTC, outside text bound as it is, old runs deleted.

#include "history/history_store.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "history/history_test_support.h"
#include "tests/support/test_support.h"

namespace {

using namespace std::chrono;

// The tests write through THistoryStore and read back with QueryRows, which opens a second,
// read-only connection to the same file while the store is still open. What they compare is
// therefore committed data as an outside reader sees it, each row joined with '|'. This helper
// builds exact UTC moments from calendar parts, so that the stored texts can be written out
// literally. Each test has its own scratch folder, so no rows carry over from one to another.
THistoryTime At(int year, unsigned month, unsigned day, int hour, int minute, int second, int millisecond) {
  return sys_days{std::chrono::year{year} / month / day} + hours{hour} + minutes{minute} + seconds{second} +
         milliseconds{millisecond};
}

// Start and end are the same moment, and group, trigger and outcome keep their defaults, since the
// tests that use this look only at events, commands and start times.
THistoryRun RunOf(const std::string& event, THistoryTime started, THistoryCommand command) {
  THistoryRun run;
  run.Event = event;
  run.Started = run.Ended = started;
  run.Commands = {std::move(command)};
  return run;
}

TEST(HistoryTime, IsUtcWithMilliseconds) {
  EXPECT_EQ(HistoryTimeText(At(2027, 1, 3, 9, 4, 5, 123)), "2027-01-03T09:04:05.123Z");
  // The 7 milliseconds must come out as 007: without the padding, text order would no longer be
  // time order.
  EXPECT_EQ(HistoryTimeText(At(1999, 12, 31, 23, 59, 59, 7)), "1999-12-31T23:59:59.007Z");
}

TEST(HistoryStore, WritesARunWithItsCommands) {
  testing_support::ScratchDir dir;
  const std::string path = dir.File("history.db");
  THistoryStore store;
  ASSERT_TRUE(store.Open(path)) << store.Error();
  // A quote and a semicolon in outside text are kept as they are.
  const THistoryRun run{.Event = "NIGHTLY'; DROP TABLE runs; --",
                        .Group = 7,
                        .Trigger = "SEMAPHORE",
                        .Started = At(2027, 1, 3, 9, 0, 0, 250),
                        .Ended = At(2027, 1, 3, 9, 0, 2, 0),
                        .Failed = true,
                        .Commands = {{"exit 0", 0}, {"exit 3", 3}, {"REXX", 0}}};
  ASSERT_TRUE(store.Write(run)) << store.Error();
  // The quote comes back unchanged and the table still exists to be queried, so the text was bound
  // and never parsed as SQL. The failed flag is stored as 1.
  EXPECT_EQ(QueryRows(path, "SELECT event, grp, trigger, started, ended, failed FROM runs"),
            std::vector<std::string>{
                "NIGHTLY'; DROP TABLE runs; --|7|SEMAPHORE|2027-01-03T09:00:00.250Z|2027-01-03T09:00:02.000Z|1"});
  // The join finds the commands only if each carries the id of its run, and the positions start at
  // 1.
  EXPECT_EQ(QueryRows(path, "SELECT c.position, c.command, c.status FROM commands c JOIN runs r ON c.run = r.id "
                            "ORDER BY c.position"),
            (std::vector<std::string>{"1|exit 0|0", "2|exit 3|3", "3|REXX|0"}));
  EXPECT_EQ(QueryRows(path, "PRAGMA user_version"), std::vector<std::string>{std::to_string(kHistorySchemaVersion)});
  // WAL mode is recorded in the database file, so this separate connection sees it too.
  EXPECT_EQ(QueryRows(path, "PRAGMA journal_mode"), std::vector<std::string>{"wal"});
}

TEST(HistoryStore, WritesABatchOfRunsInOrderEachWithItsOwnCommands) {
  testing_support::ScratchDir dir;
  const std::string path = dir.File("history.db");
  THistoryStore store;
  ASSERT_TRUE(store.Open(path)) << store.Error();
  std::vector<THistoryRun> batch{RunOf("FIRST", At(2027, 1, 3, 9, 0, 0, 0), {"exit 0", 0}),
                                 RunOf("QUIET", At(2027, 1, 3, 9, 0, 1, 0), {"", 0}),
                                 RunOf("THIRD", At(2027, 1, 3, 9, 0, 2, 0), {"exit 4", 4})};
  batch[0].Commands.push_back({"REXX", 0});
  // The placeholder command from RunOf is removed, leaving a run without commands, which must
  // still get its row.
  batch[1].Commands.clear();  // a run whose block had no command with a status
  ASSERT_TRUE(store.Write(batch)) << store.Error();
  // The LEFT JOIN keeps QUIET, with NULL for its missing command. THIRD starts again at position
  // 1, which shows that numbering is per run and not per batch.
  EXPECT_EQ(QueryRows(path, "SELECT r.event, c.position, c.command, c.status FROM runs r "
                            "LEFT JOIN commands c ON c.run = r.id ORDER BY r.id, c.position"),
            (std::vector<std::string>{"FIRST|1|exit 0|0", "FIRST|2|REXX|0", "QUIET|NULL|NULL|NULL", "THIRD|1|exit 4|4"}));
}

TEST(HistoryStore, DeletesRunsThatStartedBeforeTheCutoff) {
  testing_support::ScratchDir dir;
  const std::string path = dir.File("history.db");
  THistoryStore store;
  ASSERT_TRUE(store.Open(path)) << store.Error();
  ASSERT_TRUE(store.Write(RunOf("OLD", At(2026, 11, 1, 0, 0, 0, 0), {"exit 0", 0})));
  ASSERT_TRUE(store.Write(RunOf("NEW", At(2026, 12, 20, 0, 0, 0, 0), {"exit 1", 1})));
  // The cutoff of 1 December lies between the two starts, 1 November and 20 December, so just one
  // run is old enough to go.
  ASSERT_TRUE(store.DeleteBefore(At(2026, 12, 1, 0, 0, 0, 0))) << store.Error();
  EXPECT_EQ(QueryRows(path, "SELECT event FROM runs"), std::vector<std::string>{"NEW"});
  // Looks at the commands table by itself, as a join with runs would hide commands left behind by
  // a deleted run.
  EXPECT_EQ(QueryRows(path, "SELECT command FROM commands"), std::vector<std::string>{"exit 1"});
}

TEST(HistoryStore, SaysWhyItCannotOpen) {
  testing_support::ScratchDir dir;
  dir.Write("plain", "");  // a file where the folder of the database should be: even root cannot
  THistoryStore store;
  EXPECT_FALSE(store.Open(dir.File("plain/history.db")));
  EXPECT_NE(store.Error().find("cannot open the history database"), std::string::npos) << store.Error();
  // After the failed Open the store holds no connection, so Write returns false at once without
  // reaching SQLite.
  EXPECT_FALSE(store.Write(RunOf("A", At(2027, 1, 1, 0, 0, 0, 0), {"exit 0", 0})));
}

}  // namespace
