// REXX code in the real daemon: a procedure or condition that recurses without end ends
// as an error of its own on every thread that runs REXX code, and the daemon goes on;
// host commands go to the command processor, their output where the daemon's goes.

#include <gtest/gtest.h>

#include <string>

#include "tests/e2e/daemon_fixture.h"
#include "tests/support/test_support.h"

namespace {

// An inline procedure that calls itself without end.
const char* const kRunawayProcedure =
    "  REXX\n"
    "  call r 1\n"
    "  return 'never'\n"
    "  r: procedure\n"
    "  parse arg depth\n"
    "  call r depth + 1\n"
    "  XXER\n";

class RunawayRexx : public ::testing::Test {
 protected:
  void SetUp() override {
    if (testing_support::kAddressSanitizer) {
      GTEST_SKIP() << "Regina's report of a deeply nested error overruns its heap block under AddressSanitizer";
    }
  }
  DaemonFixture Daemon;
};

TEST_F(RunawayRexx, OnAGroupThreadEndsItsProcedureAndEveryEventGoesOn) {
  Daemon.WriteEvents(std::string("EVENT DEEP GROUP 2 TYPE SEMAPHORE \\SEM32\\E2E\\DEEP\n") + kRunawayProcedure +
                     "  ECHO \"after the runaway\"\nEND\n"
                     "EVENT OTHER GROUP 3 TYPE SEMAPHORE \\SEM32\\E2E\\OTHER\n  ECHO \"other still runs\"\nEND\n");
  Daemon.Start();
  ASSERT_TRUE(Daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  ASSERT_EQ(Daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\DEEP"}).exitCode, 0);
  ASSERT_TRUE(Daemon.WaitForOutput("Гpуппа 2 - Событие DEEP выполнено.", 30000));
  EXPECT_TRUE(Daemon.WaitForOutput("Rexx вернул. rc=-4, retval=."));
  EXPECT_TRUE(Daemon.WaitForOutput("] after the runaway"));
  ASSERT_EQ(Daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\OTHER"}).exitCode, 0);
  EXPECT_TRUE(Daemon.WaitForOutput("] other still runs", 30000));
  ASSERT_TRUE(Daemon.Stop(30000));
  EXPECT_NE(Daemon.Output().find(Cp866("Выход.")), std::string::npos);
}

TEST_F(RunawayRexx, InStartupOnTheMainThreadEndsItsProcedureAndTheDaemonStarts) {
  Daemon.WriteEvents(std::string("EVENT STARTUP TYPE NONE\n") + kRunawayProcedure +
                     "  ECHO \"after the runaway\"\nEND\n"
                     "EVENT CLEANUP TYPE NONE\n" + kRunawayProcedure + "  ECHO \"cleaned up\"\nEND\n");
  Daemon.Start();
  ASSERT_TRUE(Daemon.WaitForOutput("Гpуппа 0 - Событие STARTUP выполнено.", 30000));
  EXPECT_TRUE(Daemon.WaitForOutput("Rexx вернул. rc=-4, retval=."));
  EXPECT_TRUE(Daemon.WaitForOutput("] after the runaway"));
  ASSERT_TRUE(Daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  ASSERT_TRUE(Daemon.Stop(30000));
  EXPECT_NE(Daemon.Output().find(Cp866("] cleaned up")), std::string::npos);
  EXPECT_NE(Daemon.Output().find(Cp866("Выход.")), std::string::npos);
}

// A procedure that traps the halt of its runaway recursion and recurses again in its
// handler (the one a user reported, one that sets its trap again every time, one whose
// handler is a CALL ON HALT) ends alone: the daemon runs the event again later, other
// events run, CLEANUP runs, and the daemon ends in order.
struct TTrapper {
  const char* Name;
  const char* Trap;     // the first line
  const char* Handler;  // the handler's lines
};

class TrappingRunawayRexx : public ::testing::TestWithParam<TTrapper> {
 protected:
  void SetUp() override {
    if (testing_support::kAddressSanitizer) {
      GTEST_SKIP() << "Regina's report of a deeply nested error overruns its heap block under AddressSanitizer";
    }
  }
  DaemonFixture Daemon;
};

std::size_t Count(const std::string& text, const std::string& what) {
  std::size_t count = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++count;
  return count;
}

TEST_P(TrappingRunawayRexx, EndsAloneAndTheDaemonGoesOn) {
  Daemon.WriteEvents(std::string("EVENT DEEP GROUP 2 TYPE SEMAPHORE \\SEM32\\E2E\\DEEP\n"
                                 "  REXX\n  ") +
                     GetParam().Trap +
                     "\n"
                     "  call deep 1\n"
                     "  return 'never'\n"
                     "  deep: procedure\n"
                     "  parse arg n\n"
                     "  call deep n + 1\n"
                     "  return\n"
                     "  caught:\n"
                     "  call TavEcho 'caught the halt'\n" +
                     GetParam().Handler +
                     "  XXER\n"
                     "  ECHO \"after the runaway\"\n"
                     "END\n"
                     "EVENT OTHER GROUP 3 TYPE SEMAPHORE \\SEM32\\E2E\\OTHER\n  ECHO \"other still runs\"\nEND\n"
                     "EVENT CLEANUP TYPE NONE\n  ECHO \"cleaned up\"\nEND\n");
  auto& process = Daemon.Start();
  ASSERT_TRUE(Daemon.WaitForOutput("Hить обpаботки семафоpов запущена."));
  for (std::size_t run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    ASSERT_EQ(Daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\DEEP"}).exitCode, 0);
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] { return Count(Daemon.Output(), Cp866("] after the runaway")) == run; }, 30000));
  }
  ExpectInOrder(Daemon.Output(), {"] caught the halt", "Rexx вернул. rc=-4, retval=.", "] after the runaway",
                                  "] caught the halt", "Rexx вернул. rc=-4, retval=.", "] after the runaway"});
  ASSERT_EQ(Daemon.RunTool("tavsem", {"post", "\\SEM32\\E2E\\OTHER"}).exitCode, 0);
  EXPECT_TRUE(Daemon.WaitForOutput("] other still runs", 30000));
  ASSERT_TRUE(DaemonFixture::WaitUntilStoppable());
  Daemon.RunTool("exittav", {});
  Daemon.ExpectEndsInOrder(process, 30000);
  EXPECT_NE(Daemon.Output().find(Cp866("] cleaned up")), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Trappers, TrappingRunawayRexx,
    ::testing::Values(TTrapper{"HandlerRecursesAgain", "signal on halt name caught", "  call deep 1\n  return 'after'\n"},
                      TTrapper{"HandlerTrapsForEver", "signal on halt name caught",
                               "  signal on halt name caught\n  call deep 1\n  return 'after'\n"},
                      TTrapper{"CalledHandlerRecurses", "call on halt name caught", "  call deep 1\n  return\n"}),
    [](const ::testing::TestParamInfo<TTrapper>& info) { return std::string(info.param.Name); });

// A condition is one line, so the routine that recurses lives in a file of its own.
TEST_F(RunawayRexx, InAConditionEndsItAsFalseAndTheWatcherGoesOn) {
  Daemon.Dir.Write("runaway.rexx", "call r\nreturn 'YES'\nr: call r\n");
  Daemon.WriteEvents("EVENT DEEP TYPE EVALUATE './runaway.rexx'()\n  ECHO \"never\"\nEND\n"
                     "EVENT LATER TYPE EVALUATE 'yes'\n  ECHO \"later condition\"\nEND\n");
  Daemon.Start();
  // Two passes of the watcher, each of which evaluated the runaway condition.
  const std::string later = Cp866("] later condition");
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] {
        const std::string out = Daemon.Output();
        const std::size_t first = out.find(later);
        return first != std::string::npos && out.find(later, first + 1) != std::string::npos;
      },
      60000));
  ASSERT_TRUE(Daemon.Stop(30000));
  const std::string out = Daemon.Output();
  EXPECT_NE(out.find("Program interrupted"), std::string::npos);
  EXPECT_EQ(out.find(Cp866("] never")), std::string::npos);
  EXPECT_NE(out.find(Cp866("Выход.")), std::string::npos);
}

TEST(RexxHostCommands, RunThroughTheCommandProcessorWithTheDaemonsOutput) {
  DaemonFixture daemon;
  daemon.WriteEvents(
      "EVENT STARTUP TYPE NONE\n"
      "  REXX\n"
      "  'exit 3'\n"
      "  a = rc\n"
      "  'echo hi > made.txt'\n"
      "  'printf abc | tr a-c x-z'\n"
      "  'echo from the shell'\n"
      "  return a rc\n"
      "  XXER\n"
      "END\n");
  daemon.Start();
  ASSERT_TRUE(daemon.WaitForOutput("Гpуппа 0 - Событие STARTUP выполнено."));
  ASSERT_TRUE(daemon.Stop());
  const std::string out = daemon.Output();
  EXPECT_NE(out.find(Cp866("Rexx вернул. rc=0, retval=3 0.")), std::string::npos) << out;
  EXPECT_EQ(daemon.Dir.Read("made.txt"), "hi\n");
  EXPECT_NE(out.find("xyz"), std::string::npos);
  EXPECT_NE(out.find("from the shell\n"), std::string::npos);
}

}  // namespace
