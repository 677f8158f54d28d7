// Signals from the outside: SIGTERM and SIGHUP end the daemon in order even while a REXX
// procedure runs, a hang-up ignored at start (nohup) stays ignored, a parent that ignores
// SIGCHLD changes no EXEC result, and programs start with no signal ignored or blocked.

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "tests/e2e/daemon_fixture.h"

namespace {

using testing_support::ChildSetup;
using testing_support::WaitUntil;

// The REXX loop runs until the test creates the file "release": the procedure is still
// running when the stop comes, and it ends only when the test lets it.
const std::string kLoopEvents =
    "EVENT LOOP GROUP 4 TYPE SEMAPHORE \\SEM32\\E2E\\LOOP\n"
    "  REXX\n"
    "  call TavEcho 'loop begins'\n"
    "  do until stream('release', 'c', 'query exists') <> ''\n"
    "  end\n"
    "  call TavEcho 'loop ends'\n"
    "  XXER\n"
    "  ECHO \"block goes on\"\n"
    "END\n"
    "EVENT CLEANUP TYPE NONE\n"
    "  ECHO \"cleanup ran\"\n"
    "END\n";

// The post count of a named event semaphore of the daemon, as tavsem shows it.
std::string PostCount(const DaemonFixture& daemon, const std::string& name) {
  return daemon.RunTool("tavsem", {"query", name}).output;
}

struct StopSignal {
  int signal;
  const char* name;
};

class StopSignals : public testing::TestWithParam<StopSignal> {};

TEST_P(StopSignals, EndTheDaemonInOrderWhileARexxProcedureRuns) {
  DaemonFixture daemon;
  daemon.WriteEvents(kLoopEvents);
  auto& process = daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\LOOP"}).exitCode, 0);
  ASSERT_TRUE(daemon.WaitForOutput("] loop begins"));

  process.Signal(GetParam().signal);
  // The main thread took the stop and told the threads to end; the procedure still runs.
  ASSERT_TRUE(WaitUntil([&] { return PostCount(daemon, "\\sem32\\Tarvonel\\exit") == "1\n"; }, 10000));
  EXPECT_EQ(PostCount(daemon, "\\sem32\\Tarvonel\\External.Exit"), "1\n");
  // A second signal during the shut-down changes nothing.
  process.Signal(SIGTERM);
  daemon.Dir.Write("release", "");

  daemon.ExpectEndsInOrder(process, 20000);
  ExpectInOrder(daemon.Output(), {"] loop begins", "] loop ends", "] block goes on",
                                  "Гpуппа 4 - Событие LOOP выполнено.", "Hайдено событие 'CLEANUP'.", "] cleanup ran"});
}

INSTANTIATE_TEST_SUITE_P(Signals, StopSignals,
                         testing::Values(StopSignal{SIGTERM, "SIGTERM"}, StopSignal{SIGHUP, "SIGHUP"}),
                         [](const testing::TestParamInfo<StopSignal>& info) { return std::string(info.param.name); });

TEST(Signals, HangUpIgnoredAtStartStaysIgnored) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT KICK GROUP 1 TYPE SEMAPHORE \\SEM32\\E2E\\KICK\n  ECHO \"kicked\"\nEND\n");
  auto& process = daemon.Start({}, "out.txt", ChildSetup{{}, {SIGHUP}, {}});
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  process.Signal(SIGHUP);
  // Still serving, and nobody asked it to stop.
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\KICK"}).exitCode, 0);
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 1 - Событие KICK выполнено."));
  EXPECT_EQ(PostCount(daemon, "\\sem32\\Tarvonel\\External.Exit"), "0\n");
  EXPECT_TRUE(process.Running());
  // SIGTERM, not ignored at start, still ends it in order.
  process.Signal(SIGTERM);
  daemon.ExpectEndsInOrder(process);
}

struct ExecMode {
  const char* name;
  std::vector<std::string> options;
};

class ParentIgnoresSigchld : public testing::TestWithParam<ExecMode> {};

TEST_P(ParentIgnoresSigchld, ExecStillReturnsTheProgramsCode) {
  DaemonFixture daemon;
  daemon.WriteEvents("EVENT STARTUP TYPE NONE\n  EXEC exit 3\nEND\n");
  daemon.Start(GetParam().options, "out.txt", ChildSetup{{}, {SIGCHLD}, {}});
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие STARTUP выполнено."));
  EXPECT_TRUE(daemon.Stop());
  EXPECT_NE(daemon.Output().find(Cp866("Внешний пpоцесс exit 3 веpнул 3.")), std::string::npos) << daemon.Output();
}

INSTANTIATE_TEST_SUITE_P(Modes, ParentIgnoresSigchld,
                         testing::Values(ExecMode{"child", {}}, ExecMode{"session", {"/externalsessions=1"}}),
                         [](const testing::TestParamInfo<ExecMode>& info) { return std::string(info.param.name); });

TEST(Signals, ProgramsStartWithNoSignalIgnoredOrBlocked) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT STARTUP TYPE NONE\n  EXEC exec grep -E \"^Sig(Ign|Blk)\" /proc/self/status > mask.txt\nEND\n"
      "EVENT LATER GROUP 2 TYPE SEMAPHORE \\SEM32\\E2E\\LATER\n"
      "  EXEC exec grep -E \"^Sig(Ign|Blk)\" /proc/self/status > later.txt\nEND\n");
  // Started as a hang-up-proof job: the daemon ignores SIGHUP, its programs must not.
  daemon.Start({}, "out.txt", ChildSetup{{}, {SIGHUP}, {}});
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\LATER"}).exitCode, 0);
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 2 - Событие LATER выполнено."));
  EXPECT_TRUE(daemon.Stop());
  // From the main thread (STARTUP) and from a group thread.
  for (const char* file : {"mask.txt", "later.txt"}) {
    EXPECT_EQ(daemon.Dir.Read(file), "SigBlk:\t0000000000000000\nSigIgn:\t0000000000000000\n") << file;
  }
}

}  // namespace

namespace {

// A stop asked for while STARTUP waits in a DELAY cuts the DELAY short: STARTUP goes on
// with its next command, and the daemon ends in order long before the DELAY's time.
struct StopDuringStartup {
  const char* name;
  bool bySignal;
};

class StopsDuringStartup : public testing::TestWithParam<StopDuringStartup> {};

TEST_P(StopsDuringStartup, CutADelayOfStartupShort) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT STARTUP TYPE NONE\n"
      "  DELAY 600000\n"
      "  ECHO \"startup goes on\"\n"
      "END\n"
      "EVENT CLEANUP TYPE NONE\n"
      "  ECHO \"cleanup ran\"\n"
      "END\n");
  auto& process = daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Выполняю задеpжку на 600000 мсек."));
  if (GetParam().bySignal) {
    process.Signal(SIGTERM);
  } else {
    ASSERT_TRUE(DaemonFixture::WaitUntilStoppable());
    daemon.RunTool("exittav", {});
  }
  daemon.ExpectEndsInOrder(process, 30000);
  ExpectInOrder(daemon.Output(), {"Конец задеpжки.", "] startup goes on", "Hайдено событие 'CLEANUP'.", "] cleanup ran"});
}

INSTANTIATE_TEST_SUITE_P(Stops, StopsDuringStartup,
                         testing::Values(StopDuringStartup{"exittav", false}, StopDuringStartup{"SIGTERM", true}),
                         [](const testing::TestParamInfo<StopDuringStartup>& info) { return std::string(info.param.name); });

}  // namespace
