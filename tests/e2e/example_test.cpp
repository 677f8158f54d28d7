// The bundled example events file, run as scripts/run-example runs it: it loads, its
// EVALUATE event fires after the first heartbeat, and the triggers its greeting suggests
// (a flag file, a posted semaphore) run their events.

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/daemon_fixture.h"

namespace {

class Example : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::copy_file(testing_support::SourcePath("examples/events.tav"), Daemon.Dir.File("events.tav"));
    Process = &Daemon.Start({"/saveevents=events.las"});
    ASSERT_TRUE(Daemon.WaitForOutput("Конфигуpация пpочитана."));
    ASSERT_TRUE(Daemon.WaitForOutput("Example is up."));
  }

  // Ends the daemon with exittav: CLEANUP runs and the daemon ends in order.
  void StopCleanly() {
    Daemon.RunTool("exittav", {});
    Daemon.ExpectEndsInOrder(*Process, 20000);
    EXPECT_NE(Daemon.Output().find("] Goodbye"), std::string::npos) << Daemon.Output();
  }

  DaemonFixture Daemon;
  testing_support::ChildProcess* Process = nullptr;
};

TEST_F(Example, EvaluateEventFiresOnceTheFirstHeartbeatIsCounted) {
  ASSERT_TRUE(Daemon.WaitForOutput("heartbeat number 1", 20000));
  // The RexxEvaluate watcher asks its events every five seconds.
  ASSERT_TRUE(Daemon.WaitForOutput("Гpуппа 1 - Событие COUNTED выполнено.", 30000)) << Daemon.Output();
  EXPECT_NE(Daemon.Output().find("] The first heartbeat has been counted"), std::string::npos);
  StopCleanly();
}

TEST_F(Example, FlagFileAndPostedSemaphoreRunTheirEvents) {
  ASSERT_TRUE(Daemon.WaitForOutput("Hить обpаботки флагов запущена."));
  ASSERT_TRUE(Daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  Daemon.Dir.Write("go.flg", "");
  const auto posted = Daemon.RunTool("tavsem", {"post", "\\SEM32\\EXAMPLE\\KICK"});
  EXPECT_EQ(posted.exitCode, 0) << posted.output;
  ASSERT_TRUE(Daemon.WaitForOutput("Гpуппа 2 - Событие GOFLAG выполнено.", 20000)) << Daemon.Output();
  ASSERT_TRUE(Daemon.WaitForOutput("Гpуппа 2 - Событие KICK выполнено.", 20000)) << Daemon.Output();
  const std::string out = Daemon.Output();
  EXPECT_NE(out.find("hello from the command processor"), std::string::npos);
  EXPECT_NE(out.find("] " + Cp866(" Hello from a nested event")), std::string::npos) << out;
  StopCleanly();
}

}  // namespace
