// TARVONEL_ON_FAILURE in the real daemon: a run whose EXEC returned non-zero, or whose
// REXX procedure ended with an error, starts the hook with the run in its environment; a
// run that succeeded starts none; a hook that hangs holds up nothing, a hook that fails
// is not run for itself; the journal takes the end of a failed run as an error.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;

ChildSetup WithVariables(std::vector<std::pair<std::string, std::string>> variables) {
  ChildSetup setup;
  setup.environment = std::move(variables);
  return setup;
}

ChildSetup WithHook(const std::string& command) { return WithVariables({{"TARVONEL_ON_FAILURE", command}}); }

// Polls until the file of the scratch directory holds at least lines lines.
bool WaitForLines(const DaemonFixture& daemon, const std::string& name, std::size_t lines, int timeoutMs = 20000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    struct stat status {};
    if (stat(daemon.Dir.File(name).c_str(), &status) == 0) {
      const std::string text = daemon.Dir.Read(name);
      if (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) >= lines) return true;
    }
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = std::min(text.find('\n', start), text.size());
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

const std::string kSemaphoreWatcherStarted = "Hить обpаботки семафоpов запущена.";

TEST(FailureHook, GetsTheFailedRunInItsEnvironment) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT NIGHTLY GROUP 7 TYPE SEMAPHORE \\SEM32\\E2E\\NIGHTLY\n"
      "  EXEC exit 0\n  EXEC exit 3\n  EXEC exit 4\nEND\n");
  const std::string dump = daemon.Dir.File("hook.env");
  daemon.Start({}, "out.txt", WithHook("env | grep '^TARVONEL_' > " + dump + ".tmp; mv " + dump + ".tmp " + dump));
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoreWatcherStarted)) << daemon.Output();
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\NIGHTLY"}).exitCode, 0);
  ASSERT_TRUE(WaitForLines(daemon, "hook.env", 5)) << daemon.Output();
  std::map<std::string, std::string> seen;
  for (const std::string& line : SplitLines(daemon.Dir.Read("hook.env"))) {
    const std::size_t equals = line.find('=');
    seen[line.substr(0, equals)] = line.substr(equals + 1);
  }
  EXPECT_EQ(seen["TARVONEL_EVENT"], "NIGHTLY");
  EXPECT_EQ(seen["TARVONEL_GROUP"], "7");
  EXPECT_EQ(seen["TARVONEL_TRIGGER"], "SEMAPHORE");
  // The first command that failed, not the last.
  EXPECT_EQ(seen["TARVONEL_FAILED_COMMAND"], "exit 3");
  EXPECT_EQ(seen["TARVONEL_EXIT_STATUS"], "3");
  ASSERT_TRUE(daemon.Stop());
  // The run's variables were the hook's alone: the daemon's own EXECs never saw them.
  EXPECT_EQ(daemon.Output().find("TARVONEL_EVENT"), std::string::npos);
}

TEST(FailureHook, RunsForAFailedExecAndAFailedRexxBlockOnlyAndForStartupToo) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT STARTUP TYPE NONE\n  EXEC exit 5\nEND\n"
      "EVENT GOOD GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\GOOD\n  EXEC exit 0\n  REXX\n  x = 1\n  XXER\nEND\n"
      "EVENT BAD GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\BAD\n  EXEC exit 2\nEND\n"
      "EVENT BROKEN GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\BROKEN\n  REXX\n  x = (1 +\n  XXER\nEND\n"
      "EVENT OUTER GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\OUTER\n  RUN INNER\nEND\n"
      "EVENT INNER TYPE NONE\n  EXEC exit 6\nEND\n");
  const std::string hooks = daemon.Dir.File("hooks.txt");
  daemon.Start({}, "out.txt",
               WithHook("echo \"$TARVONEL_EVENT $TARVONEL_TRIGGER $TARVONEL_FAILED_COMMAND\" >> " + hooks));
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoreWatcherStarted)) << daemon.Output();
  ASSERT_TRUE(WaitForLines(daemon, "hooks.txt", 1));
  // The good run ends before the bad one starts on the same group: its hook, had it one,
  // would have been started first.
  for (const char* sem : {"GOOD", "BAD", "BROKEN", "OUTER"}) {
    ASSERT_EQ(daemon.RunTool("tavsem", {"post", std::string("\\SEM32\\E2E\\") + sem}).exitCode, 0);
    ASSERT_TRUE(daemon.WaitForOutput(std::string("Гpуппа 1 - Событие ") + sem + " выполнено.")) << daemon.Output();
  }
  ASSERT_TRUE(WaitForLines(daemon, "hooks.txt", 4)) << daemon.Dir.Read("hooks.txt");
  ASSERT_TRUE(daemon.Stop());
  std::vector<std::string> lines = SplitLines(daemon.Dir.Read("hooks.txt"));
  std::sort(lines.begin(), lines.end());
  // A nested run's failure is the failure of the run that holds it, told once.
  EXPECT_EQ(lines, (std::vector<std::string>{"BAD SEMAPHORE exit 2", "BROKEN SEMAPHORE REXX", "OUTER SEMAPHORE exit 6",
                                             "STARTUP STARTUP exit 5"}));
}

TEST(FailureHook, ThatHangsDoesNotHoldUpTheGroup) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT BAD GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\BAD\n  EXEC exit 1\nEND\n"
      "EVENT NEXT GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\NEXT\n  ECHO \"next ran\"\nEND\n");
  const std::string pidFile = daemon.Dir.File("hook.pid");
  daemon.Start({}, "out.txt", WithHook("echo $$ > " + pidFile + ".tmp; mv " + pidFile + ".tmp " + pidFile +
                                       "; exec sleep 600"));
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoreWatcherStarted)) << daemon.Output();
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\BAD"}).exitCode, 0);
  ASSERT_TRUE(WaitForLines(daemon, "hook.pid", 1));
  const pid_t hook = std::stoi(daemon.Dir.Read("hook.pid"));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\NEXT"}).exitCode, 0);
  const bool nextRan = daemon.WaitForOutput("next ran");
  // The hook still sleeps while the group goes on.
  const bool hookRunning = kill(hook, 0) == 0;
  const bool stopped = daemon.Stop();
  kill(hook, SIGKILL);
  EXPECT_TRUE(nextRan) << daemon.Output();
  EXPECT_TRUE(hookRunning);
  EXPECT_TRUE(stopped);
}

TEST(FailureHook, ThatFailsIsNotRunForItsOwnFailure) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT BAD GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\BAD\n  EXEC exit 3\nEND\n"
      "EVENT LATER GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\LATER\n  DELAY 500\n  ECHO \"later ran\"\nEND\n");
  const std::string count = daemon.Dir.File("count.txt");
  daemon.Start({}, "out.txt", WithHook("echo \"$TARVONEL_EVENT\" >> " + count + "; exit 9"));
  ASSERT_TRUE(daemon.WaitForOutput(kSemaphoreWatcherStarted)) << daemon.Output();
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\BAD"}).exitCode, 0);
  ASSERT_TRUE(WaitForLines(daemon, "count.txt", 1));
  // A run after the hook's end gives a hook run for itself the time to show.
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\LATER"}).exitCode, 0);
  ASSERT_TRUE(daemon.WaitForOutput("later ran"));
  ASSERT_TRUE(daemon.Stop());
  EXPECT_EQ(daemon.Dir.Read("count.txt"), "BAD\n");
  // The hook's own result is nobody's EXEC.
  EXPECT_EQ(CountOf(daemon.Output(), Cp866("Внешний пpоцесс")), 1u) << daemon.Output();
  EXPECT_EQ(daemon.Output().find(Cp866("веpнул 9")), std::string::npos);
}

std::string StreamOf(const std::string& file) {
  struct stat status {};
  if (stat(file.c_str(), &status) != 0) return "";
  return std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
}

// Without a hook as well: the journal's priority belongs to the run's outcome.
TEST(FailureHook, TheJournalTakesTheEndOfAFailedRunAsAnError) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT STARTUP TYPE NONE\n  EXEC exit 0\n  RUN BAD\nEND\n"
      "EVENT BAD TYPE NONE\n  EXEC exit 3\nEND\n");
  daemon.Dir.Write("out.txt", "");
  daemon.Start({}, "out.txt", WithVariables({{"JOURNAL_STREAM", StreamOf(daemon.Dir.File("out.txt"))}}));
  ASSERT_TRUE(daemon.WaitForBytes("STARTUP"));
  ASSERT_TRUE(daemon.WaitForOutput("Событие STARTUP выполнено."));
  ASSERT_TRUE(daemon.Stop());
  const std::string output = daemon.Output();
  const auto lineOf = [&](const std::string& utf8) {
    for (const std::string& line : SplitLines(output)) {
      if (line.find(Cp866(utf8)) != std::string::npos) return line;
    }
    return std::string();
  };
  EXPECT_EQ(lineOf("Событие BAD выполнено.").substr(0, 5), "<3>+ ") << output;
  EXPECT_EQ(lineOf("Событие STARTUP выполнено.").substr(0, 5), "<3>+ ") << output;
  EXPECT_EQ(lineOf("Выполняется событие BAD.").substr(0, 5), "<5>+ ") << output;
}

}  // namespace
