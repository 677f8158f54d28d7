// The reload of the events file while the daemon runs, as an operator meets it: SIGUSR2
// or tavcheck --reload, triggers that come before, during and after, a bad file, new and
// removed events, a kept time event, STARTUP and CLEANUP, and the service manager.

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "os/reload_record.h"
#include "tests/e2e/daemon_fixture.h"
#include "tests/e2e/manager_socket.h"

namespace {

using testing_support::ChildProcess;
using testing_support::ChildSetup;
using testing_support::WaitUntil;

std::size_t CountOf(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

TReloadCounts Counts() {
  const std::optional<TReloadCounts> counts = ReadReloadCounts();
  EXPECT_TRUE(counts.has_value());
  return counts.value_or(TReloadCounts{});
}

// The time of one pass of the watchers and then some: a run that was to come has come.
constexpr os2::ULONG kPassAndMore = 6500;

class Reload : public ::testing::Test {
 protected:
  std::size_t Count(const std::string& part) const { return CountOf(Daemon.Output(), part); }
  bool WaitForCount(const std::string& part, std::size_t count) const {
    return WaitUntil([&] { return Count(part) >= count; }, 20000);
  }
  // SIGUSR2, and the wait for the daemon's record of the reload's end.
  void SignalReload(ChildProcess& process) {
    const TReloadCounts before = Counts();
    process.Signal(SIGUSR2);
    ASSERT_TRUE(WaitUntil([&] { return Counts().Ended != before.Ended; }, 20000));
  }
  testing_support::RunResult Tavsem(const std::string& verb, const std::string& name) const {
    return Daemon.RunTool("tavsem", {verb, name});
  }

  DaemonFixture Daemon;
};

std::string Triggers(int version) {
  const std::string comment = "\"version " + std::to_string(version) + "\"";
  return "EVENT S " + comment + " GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\RELOAD\\S\n"
         "  ECHO \"semaphore run\"\n"
         "END\n"
         "EVENT F " + comment + " GROUP 2 TYPE FLAG go.flg PREPROCESS\n"
         "  ECHO \"flag run\"\n"
         "END\n";
}

TEST_F(Reload, EveryTriggerRunsOnceBeforeDuringAndAfterSeveralReloads) {
  Daemon.WriteEvents(Triggers(0));
  auto& process = Daemon.Start();
  ASSERT_TRUE(Daemon.WaitUntilStoppable());
  constexpr int kRounds = 12;
  int reloads = 0;
  for (int i = 0; i < kRounds; ++i) {
    // Every other round a reload is asked for and the triggers come while the daemon
    // takes it up (its main loop looks once a second), or just after.
    const bool reload = i % 2 == 1;
    const TReloadCounts before = Counts();
    if (reload) {
      Daemon.WriteEvents(Triggers(i));
      process.Signal(SIGUSR2);
      ++reloads;
    }
    ASSERT_EQ(Tavsem("post", "\\SEM32\\E2E\\RELOAD\\S").exitCode, 0) << i;
    if (reload && i % 4 == 3) os2::DosSleep(400);
    Daemon.Dir.Write("go.flg", "");
    ASSERT_TRUE(WaitForCount("semaphore run", i + 1)) << i << Daemon.Output();
    ASSERT_TRUE(WaitForCount("flag run", i + 1)) << i << Daemon.Output();
    // Signals that come before the daemon looks are one reload: each round waits for its own.
    if (reload) {
      ASSERT_TRUE(WaitUntil([&] { return Counts().Ended != before.Ended; }, 20000)) << i;
    }
  }
  ASSERT_TRUE(WaitUntil([&] { return Counts().Ended == static_cast<os2::ULONG>(reloads); }, 20000));
  os2::DosSleep(kPassAndMore);
  const std::string output = Daemon.Output();
  EXPECT_EQ(CountOf(output, "semaphore run"), static_cast<std::size_t>(kRounds)) << output;
  EXPECT_EQ(CountOf(output, "flag run"), static_cast<std::size_t>(kRounds)) << output;
  EXPECT_EQ(CountOf(output, "reloaded events.tav (2 events)"), static_cast<std::size_t>(reloads));
  EXPECT_EQ(Counts().Failed, 0u);
  ASSERT_TRUE(Daemon.Stop());
  EXPECT_EQ(process.ExitCode(), 0);
}

const std::string kStillRuns =
    "EVENT S GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\RELOAD\\S\n"
    "  ECHO \"old event runs\"\n"
    "END\n";

TEST_F(Reload, ABadFileChangesNothingAndTheReloadCommandFails) {
  Daemon.WriteEvents(kStillRuns);
  TManagerSocket manager(Daemon.Dir.File("notify"));
  ASSERT_TRUE(manager.Usable());
  ChildSetup setup;
  // In English, so that the test reads the error as written here.
  setup.environment = {manager.Variable(), {"TARVONEL_LANG", "en"}, {"TARVONEL_CHARSET", "UTF-8"}};
  auto& process = Daemon.Start({}, "out.txt", setup);
  ASSERT_TRUE(manager.WaitFor("READY=1"));
  const std::string bad = kStillRuns + "EVENT X TYPE NOSUCHTYPE\n  ECHO \"x\"\nEND\n";
  Daemon.WriteEvents(bad);

  // The tool checks the file first and does not ask the daemon.
  const testing_support::RunResult checked = Daemon.RunTool("tavcheck", {"--reload"});
  EXPECT_EQ(checked.exitCode, 1) << checked.output;
  EXPECT_NE(checked.output.find("the daemon was not asked to reload"), std::string::npos) << checked.output;
  EXPECT_EQ(Counts().Ended, 0u);

  // A good file given to the tool, while the daemon's own is bad: the daemon refuses.
  Daemon.Dir.Write("other.tav", kStillRuns);
  const testing_support::RunResult refused = Daemon.RunTool("tavcheck", {"--reload", "--events", "other.tav"});
  EXPECT_EQ(refused.exitCode, 1) << refused.output;
  EXPECT_NE(refused.output.find("refused its events file"), std::string::npos) << refused.output;
  EXPECT_EQ(Counts().Failed, 1u);

  // And SIGUSR2 by hand, with the same end.
  SignalReload(process);
  EXPECT_EQ(Counts().Failed, 2u);
  const std::string output = Daemon.Output();
  const std::string syntaxLine = "! ";
  EXPECT_EQ(CountOf(output, "Syntax error in the events file: unknown event type NOSUCHTYPE (line 4)."), 2u) << output;
  EXPECT_EQ(CountOf(output, "the reload failed: syntax error in line 4; the events read before run on"), 2u);
  for (const std::string& line : Lines(output)) {
    if (line.find("the reload failed") != std::string::npos) {
      EXPECT_EQ(line.substr(0, 2), syntaxLine) << line;
    }
  }
  ASSERT_EQ(Tavsem("post", "\\SEM32\\E2E\\RELOAD\\S").exitCode, 0);
  EXPECT_TRUE(WaitForCount("old event runs", 1));

  ASSERT_TRUE(manager.WaitFor(
      "READY=1\nSTATUS=Tarvonel, Wait; the reload failed: syntax error in line 4; the events read before run on", 2));
  EXPECT_EQ(std::count(manager.Received.begin(), manager.Received.end(), "RELOADING=1\nSTATUS=Tarvonel, Reload"), 2);
  ASSERT_TRUE(Daemon.Stop());
  EXPECT_EQ(process.ExitCode(), 0);
}

TEST_F(Reload, TheReloadCommandWithoutADaemonSaysSoAndFails) {
  Daemon.WriteEvents(kStillRuns);
  const testing_support::RunResult result = Daemon.RunTool("tavcheck", {"--reload"});
  EXPECT_EQ(result.exitCode, 4) << result.output;
  EXPECT_NE(result.output.find("no daemon runs in this namespace"), std::string::npos) << result.output;
}

std::string Holding(const std::string& rest) {
  return "EVENT STARTUP TYPE NONE\n"
         "  ECHO \"startup ran\"\n"
         "  SEMAPHORE CREATE \\SEM32\\E2E\\RELOAD\\HOLD\n"
         "END\n"
         "EVENT CLEANUP TYPE NONE\n"
         "  ECHO \"cleanup ran\"\n"
         "END\n" + rest;
}

TEST_F(Reload, ANewGroupRunsAndARemovedEventEndsItsRunAndRunsNoMore) {
  Daemon.WriteEvents(Holding(
      "EVENT LONG GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\RELOAD\\LONG\n"
      "  ECHO \"long began\"\n"
      "  SEMAPHORE WAIT \\SEM32\\E2E\\RELOAD\\HOLD 60000\n"
      "  ECHO \"long done\"\n"
      "END\n"));
  TManagerSocket manager(Daemon.Dir.File("notify"));
  ASSERT_TRUE(manager.Usable());
  ChildSetup setup;
  setup.environment = {manager.Variable()};
  auto& process = Daemon.Start({}, "out.txt", setup);
  ASSERT_TRUE(manager.WaitFor("READY=1"));
  ASSERT_EQ(Tavsem("post", "\\SEM32\\E2E\\RELOAD\\LONG").exitCode, 0);
  ASSERT_TRUE(WaitForCount("long began", 1));

  Daemon.WriteEvents(Holding(
      "EVENT NEW GROUP 7 TYPE SEMAPHORE \\SEM32\\E2E\\RELOAD\\NEW\n"
      "  ECHO \"new ran\"\n"
      "END\n"));
  // The reload does not wait for the run of LONG, which waits for the test.
  const testing_support::RunResult reloaded = Daemon.RunTool("tavcheck", {"--reload"});
  ASSERT_EQ(reloaded.exitCode, 0) << reloaded.output;
  EXPECT_NE(reloaded.output.find("reloaded its events file"), std::string::npos) << reloaded.output;
  EXPECT_EQ(Count("long done"), 0u);
  EXPECT_TRUE(manager.WaitFor("READY=1\nSTATUS=Tarvonel, Wait; reloaded events.tav (3 events)"));
  EXPECT_EQ(std::count(manager.Received.begin(), manager.Received.end(), "RELOADING=1\nSTATUS=Tarvonel, Reload"), 1);

  ASSERT_EQ(Tavsem("post", "\\SEM32\\E2E\\RELOAD\\NEW").exitCode, 0);
  EXPECT_TRUE(WaitForCount("new ran", 1));
  EXPECT_EQ(Count("long done"), 0u);
  // The old events live on while the run of LONG goes on: its mutex is still there.
  const auto listed = [&](const std::string& name) {
    return Daemon.RunTool("tavsem", {"list"}).output.find(name) != std::string::npos;
  };
  EXPECT_TRUE(listed("\\sem32\\Tarvonel\\Events\\LONG"));
  ASSERT_EQ(Tavsem("post", "\\SEM32\\E2E\\RELOAD\\HOLD").exitCode, 0);
  EXPECT_TRUE(WaitForCount("long done", 1));
  // Once its run has ended the old events go, with their named objects.
  EXPECT_TRUE(WaitUntil([&] { return !listed("\\sem32\\Tarvonel\\Events\\LONG"); }, 20000));
  EXPECT_TRUE(listed("\\sem32\\Tarvonel\\Events\\NEW"));

  // Gone with its run: a post of its semaphore (if a program still has it) runs nothing.
  Tavsem("post", "\\SEM32\\E2E\\RELOAD\\LONG");
  os2::DosSleep(kPassAndMore);
  EXPECT_EQ(Count("long began"), 1u);
  EXPECT_EQ(Count("startup ran"), 1u);
  EXPECT_EQ(Count("cleanup ran"), 0u);
  ASSERT_TRUE(Daemon.Stop());
  EXPECT_EQ(process.ExitCode(), 0);
  EXPECT_EQ(Count("startup ran"), 1u);
  EXPECT_EQ(Count("cleanup ran"), 1u);
}

std::string Kept(const std::string& version) {
  return Holding(
      "EVENT T \"" + version + "\" TYPE EVERY 60\n"
      "  ECHO \"every ran\"\n"
      "END\n"
      "EVENT P \"" + version + "\" GROUP 3 TYPE FLAG p.flg\n"
      "  ECHO \"flag began " + version + "\"\n"
      "  SEMAPHORE WAIT \\SEM32\\E2E\\RELOAD\\HOLD 60000\n"
      "END\n");
}

TEST_F(Reload, AKeptTimeEventDoesNotRunAgainAndAKeptFlagWaitsForItsRun) {
  Daemon.WriteEvents(Kept("one"));
  auto& process = Daemon.Start();
  // An EVERY event that never ran runs at start.
  ASSERT_TRUE(WaitForCount("every ran", 1));
  Daemon.Dir.Write("p.flg", "");
  // The flag is deleted after the run, which waits for the test.
  ASSERT_TRUE(WaitForCount("flag began one", 1));

  Daemon.WriteEvents(Kept("two"));
  SignalReload(process);
  SignalReload(process);
  os2::DosSleep(kPassAndMore);
  EXPECT_EQ(Count("every ran"), 1u) << Daemon.Output();
  // The flag is still there, but the run it asked for has not ended.
  EXPECT_EQ(Count("flag began"), 1u) << Daemon.Output();

  ASSERT_EQ(Tavsem("post", "\\SEM32\\E2E\\RELOAD\\HOLD").exitCode, 0);
  ASSERT_TRUE(WaitUntil([&] { return !std::filesystem::exists(Daemon.Dir.File("p.flg")); }, 20000));
  os2::DosSleep(kPassAndMore);
  EXPECT_EQ(Count("flag began"), 1u) << Daemon.Output();
  // A new flag runs the new definition.
  Daemon.Dir.Write("p.flg", "");
  EXPECT_TRUE(WaitForCount("flag began two", 1));
  EXPECT_EQ(Count("every ran"), 1u);
  ASSERT_TRUE(Daemon.Stop());
  EXPECT_EQ(process.ExitCode(), 0);
}

}  // namespace
