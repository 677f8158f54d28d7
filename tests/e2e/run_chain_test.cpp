// RUN in the real daemon: a long chain of distinct events runs to its end on a group
// thread, and a RUN back into a running event is refused while its block goes on.

#include <gtest/gtest.h>

#include <string>

#include "log/format.h"
#include "log/messages.h"
#include "tests/e2e/daemon_fixture.h"

namespace {

TEST(RunChain, OfThirtyDistinctEventsRunsToItsEndOnAGroupThread) {
  constexpr int kEvents = 30;
  std::string events = "EVENT E1 GROUP 4 TYPE SEMAPHORE \\SEM32\\E2E\\CHAIN\n  RUN E2\nEND\n";
  for (int i = 2; i <= kEvents; ++i) {
    events += "EVENT E" + std::to_string(i) + " TYPE NONE\n";
    events += i < kEvents ? "  RUN E" + std::to_string(i + 1) + "\n" : "  ECHO \"end of chain\"\n";
    events += "END\n";
  }
  DaemonFixture daemon;
  daemon.WriteEvents(events);
  daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  ASSERT_EQ(daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\CHAIN"}).exitCode, 0);
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 4 - Событие E1 выполнено."));
  ASSERT_TRUE(daemon.Stop());
  // The last event's line, indented once per level.
  EXPECT_NE(daemon.Output().find("]" + std::string(kEvents, ' ') + "end of chain"), std::string::npos);
}

TEST(RunChain, BackIntoARunningEventIsRefusedAndTheBlockGoesOn) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT STARTUP TYPE NONE\n  RUN PING\n  RUN STARTUP\n  ECHO \"startup goes on\"\nEND\n"
      "EVENT PING GROUP 1 TYPE NONE\n  RUN PONG\nEND\n"
      "EVENT PONG GROUP 2 TYPE NONE\n  RUN PING\n  ECHO \"pong goes on\"\nEND\n");
  daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие STARTUP выполнено."));
  ASSERT_TRUE(daemon.Stop());
  const std::string out = daemon.Output();
  const auto refusal = [](std::int32_t group, const char* name) {
    const TArg args[] = {TArg(group), TArg(name), TArg(std::int32_t{103})};
    return FormatText(MessageText(str_EventCanNotBeExecuted), args);
  };
  EXPECT_NE(out.find("]   " + refusal(1, "PING")), std::string::npos) << out;
  EXPECT_NE(out.find("]   pong goes on"), std::string::npos);
  EXPECT_NE(out.find("] " + refusal(0, "STARTUP")), std::string::npos);
  EXPECT_NE(out.find("] startup goes on"), std::string::npos);
}

}  // namespace
