// TARVONEL_HISTORY in the real daemon: the runs of a successful and a failing event, of
// STARTUP and of CLEANUP are in the database, read with the sqlite3 tool as an operator
// would; a database that cannot be opened is said once and events run all the same.

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;

constexpr const char* kSqlite = "/usr/bin/sqlite3";

// The history path reaches the daemon through its environment and not as an option, so each test
// passes this setup to Start.
ChildSetup WithHistory(const std::string& path) {
  ChildSetup setup;
  setup.environment = {{"TARVONEL_HISTORY", path}};
  return setup;
}

// Reads history.db in the fixture's folder, so a test must have given the daemon that same name.
// With -readonly a query can neither change the database nor create it. The result is the tool's
// plain list form: columns parted by "|", one row per line. A failing exit code does not end the
// test; the tool's message is returned and then fails the comparison too.
std::string Query(const DaemonFixture& daemon, const std::string& sql) {
  const testing_support::RunResult result =
      testing_support::RunProgram(kSqlite, {"-readonly", daemon.Dir.File("history.db"), sql}, daemon.Dir.Path());
  EXPECT_EQ(result.exitCode, 0) << result.output;
  return result.output;
}

// The text mixes Latin letters (H, p) with Cyrillic ones, so copy it and do not retype it, or the
// wait for it runs out.
const std::string kSemaphoreWatcherStarted = "Hить обpаботки семафоpов запущена.";

TEST(History, RecordsEveryRunWithItsCommands) {
  // A missing tool fails the test here, before a daemon is started; it is not skipped.
  ASSERT_EQ(access(kSqlite, X_OK), 0) << "the sqlite3 tool (Debian package sqlite3) is needed";
  DaemonFixture daemon;
  // BAD's first command succeeds and its second ends with 3, so one failing command must mark the
  // whole run as failed. STARTUP and CLEANUP name no group and are expected under group 0.
  daemon.WriteEvents(
      "EVENT STARTUP TYPE NONE\n  EXEC exit 0\nEND\n"
      "EVENT GOOD GROUP 3 TYPE SEMAPHORE \\SEM32\\E2E\\GOOD\n  EXEC exit 0\n  REXX\n  x = 1\n  XXER\nEND\n"
      "EVENT BAD GROUP 4 TYPE SEMAPHORE \\SEM32\\E2E\\BAD\n  EXEC exit 0\n  EXEC exit 3\nEND\n"
      "EVENT CLEANUP TYPE NONE\n  EXEC exit 2\nEND\n");
  auto& process = daemon.Start({}, "out.txt", WithHistory(daemon.Dir.File("history.db")));
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoreWatcherStarted)) << daemon.Output();
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\GOOD"}).exitCode, 0);
  // GOOD and BAD are in different groups, and the queries below sort by id, so GOOD has to show up
  // before BAD is posted.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return daemon.Output().find("GOOD") != std::string::npos; }, 10000));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\BAD"}).exitCode, 0);
  // The writer thread is joined before the daemon ends: once it has, every run is there.
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] { return daemon.Output().find(Cp866("exit 3")) != std::string::npos; }, 10000)) << daemon.Output();
  // The stop comes before the queries because CLEANUP's row is expected among them.
  ASSERT_TRUE(daemon.Stop());
  daemon.ExpectEndsInOrder(process);

  EXPECT_EQ(Query(daemon, "SELECT event, grp, trigger, failed FROM runs ORDER BY id"),
            "STARTUP|0|STARTUP|0\nGOOD|3|SEMAPHORE|0\nBAD|4|SEMAPHORE|1\nCLEANUP|0|CLEANUP|1\n");
  // Positions start at 1 in each run. The REXX block counts as one command however many lines it
  // has, and an EXEC is stored without its keyword: "EXEC exit 3" gives "BAD|2|exit 3|3".
  EXPECT_EQ(Query(daemon,
                  "SELECT r.event, c.position, c.command, c.status FROM commands c JOIN runs r ON r.id = c.run "
                  "ORDER BY r.id, c.position"),
            "STARTUP|1|exit 0|0\nGOOD|1|exit 0|0\nGOOD|2|REXX|0\nBAD|1|exit 0|0\nBAD|2|exit 3|3\nCLEANUP|1|exit 2|2\n");
  // Times in UTC with milliseconds; a run never ends before it starts.
  EXPECT_EQ(Query(daemon,
                  "SELECT count(*) FROM runs WHERE started GLOB "
                  "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9]T[0-9][0-9]:[0-9][0-9]:[0-9][0-9].[0-9][0-9][0-9]Z' "
                  "AND ended >= started"),
            "4\n");
  // WAL mode is kept in the database file, so a new connection still reports it after the daemon
  // has ended.
  EXPECT_EQ(Query(daemon, "PRAGMA journal_mode"), "wal\n");
  // A new SQLite database has user_version 0, so 1 must have been set on purpose.
  EXPECT_EQ(Query(daemon, "PRAGMA user_version"), "1\n");

  // tavcheck --status reads it as it is, and makes nothing where there is nothing.
  const testing_support::RunResult text = daemon.RunTool("tavcheck", {"--status", "--history", "history.db"});
  EXPECT_EQ(text.exitCode, 0) << text.output;
  EXPECT_NE(text.output.find("\nhistory history.db:\n"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("  BAD: last run "), std::string::npos) << text.output;
  EXPECT_NE(text.output.find(" failed in "), std::string::npos) << text.output;
  // BAD and CLEANUP each have a single, failed run, so either gives this text.
  EXPECT_NE(text.output.find(", last success never, 1 failed in the last 24 hours\n"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find(", 0 failed in the last 24 hours\n"), std::string::npos) << text.output;
  const testing_support::RunResult json = daemon.RunTool("tavcheck", {"--status", "--json", "--history", "history.db"});
  EXPECT_EQ(json.exitCode, 0) << json.output;
  EXPECT_NE(json.output.find("\"BAD\":{\"last_run\":\""), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"failed\":true"), std::string::npos) << json.output;
  EXPECT_NE(json.output.find("\"failures_24h\":1"), std::string::npos) << json.output;
  const testing_support::RunResult missing = daemon.RunTool("tavcheck", {"--status", "--history", "none.db"});
  EXPECT_NE(missing.output.find("history none.db: cannot be read"), std::string::npos) << missing.output;
  // SQLite by default creates a database that it is asked to open, hence the check that asking for
  // the status left no file.
  EXPECT_NE(access(daemon.Dir.File("none.db").c_str(), F_OK), 0);
}

TEST(History, ADatabaseThatCannotBeOpenedIsSaidOnceAndEventsRun) {
  DaemonFixture daemon;
  // A regular file where the path needs a folder makes the open fail whatever the user's rights,
  // root's included.
  daemon.Dir.Write("plain", "");
  daemon.WriteEvents(
      "EVENT STARTUP TYPE NONE\n  EXEC exit 0\nEND\n"
      "EVENT GOOD GROUP 3 TYPE SEMAPHORE \\SEM32\\E2E\\GOOD\n  EXEC echo ran-good\nEND\n");
  auto& process = daemon.Start({}, "out.txt", WithHistory(daemon.Dir.File("plain/history.db")));
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoreWatcherStarted)) << daemon.Output();
  for (int i = 0; i < 2; ++i) ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\GOOD"}).exitCode, 0);
  ASSERT_TRUE(testing_support::WaitUntil(
      [&] {
        // The second search starts one past the first match, so one occurrence is not taken for
        // two.
        const std::string output = daemon.Output();
        const std::size_t first = output.find("ran-good");
        return first != std::string::npos && output.find("ran-good", first + 1) != std::string::npos;
      },
      10000))
      << daemon.Output();
  ASSERT_TRUE(daemon.Stop());
  daemon.ExpectEndsInOrder(process);
  // Collected after the stop, so a repeat during any run or at shutdown would be counted as well.
  std::vector<std::string> said;
  for (const std::string& line : Lines(daemon.Output())) {
    if (line.find("cannot open the history database") != std::string::npos) said.push_back(line);
  }
  // This must be an ASSERT: the checks below read said[0].
  ASSERT_EQ(said.size(), 1u) << daemon.Output();
  EXPECT_EQ(said[0].front(), '!') << said[0];
  EXPECT_NE(said[0].find("plain/history.db"), std::string::npos) << said[0];
}

}  // namespace
