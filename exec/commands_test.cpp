// What the commands do when a block runs: the semaphore commands and their messages,
// ECHO, DELAY, the log file switches, REXX and EXEC; a failing command never stops the
// rest of the block.

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "config/command_block.h"
#include "config/reader_test_support.h"
#include "exec/command_list.h"
#include "exec/exec_program.h"
#include "exec/sem_registry.h"
#include "os/semaphore.h"
#include "platform/os2.h"

namespace {

using namespace reader_testing;

// Each test gets a registry of its own, so a semaphore name registered by one test cannot turn up
// as already registered in the next. The registry is made after the base fixture is set up and
// destroyed before it is torn down.
class CommandsTest : public TReaderTest {
 protected:
  void SetUp() override {
    TReaderTest::SetUp();
    CreateSemRegistry();
  }
  void TearDown() override {
    DestroySemRegistry();
    TReaderTest::TearDown();
  }

  // Adds the closing END itself, so callers pass only the command lines, joined by line breaks and
  // without one at the end.
  std::unique_ptr<TCommandList> Block(const std::string& lines) {
    TEventsText text(lines + "\nEND\n");
    return reader_testing::ReadBlock(text, "OWNER");
  }

  // The block is a temporary that dies with this statement. The outcome is dropped for that reason
  // too: its texts point into the commands. Tests that use this judge by the log.
  void RunBlock(const std::string& lines) { Block(lines)->Execute(); }
};

// The steps build on each other, so their order matters. The second CREATE differs only in case
// and is still refused, its message keeping the spelling given. Both waits after the posts
// complete, so a wait does not use up the post; otherwise the WAIT -1 would hang. A WAIT without a
// number has time-out 0 and fails once the semaphore is reset.
TEST_F(CommandsTest, SemaphoreCommandsReportEveryResult) {
  const std::string a = "\\SEM32\\CMD\\A";
  RunBlock(
      "SEMAPHORE CREATE \\SEM32\\CMD\\A\n"
      "SEMAPHORE CREATE \\sem32\\cmd\\a\n"
      "SEMAPHORE OPEN \\SEM32\\CMD\\A\n"
      "SEMAPHORE POST \\SEM32\\CMD\\A\n"
      "SEMAPHORE POST \\SEM32\\CMD\\A\n"
      "SEMAPHORE WAIT \\SEM32\\CMD\\A 100\n"
      "SEMAPHORE WAIT \\SEM32\\CMD\\A -1\n"
      "SEMAPHORE RESET \\SEM32\\CMD\\A\n"
      "SEMAPHORE RESET \\SEM32\\CMD\\A\n"
      "SEMAPHORE WAIT \\SEM32\\CMD\\A\n"
      "SEMAPHORE CLOSE \\SEM32\\CMD\\A\n"
      "SEMAPHORE CLOSE \\SEM32\\CMD\\A\n"
      "SEMAPHORE POST \\SEM32\\CMD\\A\n"
      "SEMAPHORE RESET \\SEM32\\CMD\\A\n"
      "SEMAPHORE WAIT \\SEM32\\CMD\\A 5\n"
      "SEMAPHORE OPEN \\SEM32\\CMD\\A\n"
      "SEMAPHORE POST\n"
      "ECHO \"still running\"");
  // After the CLOSE, OPEN fails with the system's own code, whereas POST, RESET, WAIT and a second
  // CLOSE give the registry's code for an unknown name.
  const std::int32_t notFound = static_cast<std::int32_t>(os2::ERROR_SEM_NOT_FOUND);
  // The 18 commands give 22 lines, because each of the four waits writes one line when it starts
  // and another when it ends.
  const std::vector<TLogLine> expected{
      Line(str_SemaCreated, {a}),
      Line(str_SemaErrorCreating, {"\\sem32\\cmd\\a", kSemAlreadyRegistered}),
      Line(str_SemaErrorOpening, {a, kSemAlreadyRegistered}),
      Line(str_SemaPosted, {a}),
      Line(str_SemaPosted, {a}),
      Line(str_SemaWaiting, {a, 100}),
      Line(str_SemaWaitCompleted, {a}),
      Line(str_SemaWaitingBlue, {a}),
      Line(str_SemaWaitCompleted, {a}),
      Line(str_SemaReset, {a}),
      Line(str_SemaReset, {a}),
      Line(str_SemaWaiting, {a, 0}),
      Line(str_SemaWaitTimeout, {a}),
      Line(str_SemaClosed, {a}),
      Line(str_SemaErrorClosing, {a, kSemNotRegistered}),
      Line(str_SemaErrorPosting, {a, kSemNotRegistered}),
      Line(str_SemaErrorReset, {a, kSemNotRegistered}),
      Line(str_SemaWaiting, {a, 5}),
      Line(str_SemaErrorWaiting, {a, kSemNotRegistered}),
      Line(str_SemaErrorOpening, {a, notFound}),
      Line(str_SemaErrorPosting, {"", kSemNotRegistered}),
      Line(str_EchoCommand, {"still running"}),
  };
  EXPECT_EQ(Log.Lines(), expected);
}

// An operand must be longer than two characters to show anything: two quotes, a lone x and a
// missing operand all give an empty text. Hello has five, so the three from index 1 remain. The
// semicolon inside the quotes does not begin a comment.
TEST_F(CommandsTest, EchoShowsTheTextBetweenTheQuotesAndNothingWhenEmpty) {
  RunBlock("ECHO \"hello; world\"\nECHO \"\"\nECHO x\nECHO Hello\nECHO");
  const std::vector<TLogLine> expected{Line(str_EchoCommand, {"hello; world"}), Line(str_EchoCommand, {"ell"})};
  EXPECT_EQ(Log.Lines(), expected);
}

// DELAY opens the exit semaphore by name, and no daemon runs here to create it, so the fixture
// does. It is created unposted, since a posted one would end a delay at once.
class DelayTest : public CommandsTest {
 protected:
  void SetUp() override {
    CommandsTest::SetUp();
    ASSERT_EQ(ExitSem.Create("\\sem32\\Tarvonel\\exit", 0, false), os2::NO_ERROR);
  }
  TEventSem ExitSem;
};

// $10 is hexadecimal, hence 16 ms, and "10ms" is no number and counts as 0. Only a lower bound is
// checked, as a busy machine may take longer.
TEST_F(DelayTest, ReportsItsStartAndEnd) {
  const auto started = std::chrono::steady_clock::now();
  RunBlock("DELAY $10\nDELAY 10ms");
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(16));
  const std::vector<TLogLine> expected{Line(str_DelayStart, {16}), Line(str_DelayEnd), Line(str_DelayStart, {0}),
                                       Line(str_DelayEnd)};
  EXPECT_EQ(Log.Lines(), expected);
}

TEST_F(DelayTest, AnEndlessDelayEndsWhenTheDaemonStops) {
  auto block = Block("DELAY -1");
  // The future is declared after the block, so its destructor, which waits for the thread, runs
  // before the block that thread is using is destroyed.
  auto running = std::async(std::launch::async, [&] { block->Execute(); });
  // Still running after 50 ms shows that -1 is not taken as a short delay: cast to the unsigned
  // ULONG it becomes the largest value, the indefinite wait.
  EXPECT_EQ(running.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  ASSERT_EQ(ExitSem.Post(), os2::NO_ERROR);
  ASSERT_EQ(running.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(Log.Lines().back(), Line(str_DelayEnd));
}

// The line echoed between the two switches is absent, and "before" is still there after the
// reopening, so opening the log again keeps its earlier lines.
TEST_F(CommandsTest, TheLogFileHoldsTheClosingLineThenTheOpeningLine) {
  RunBlock("ECHO \"before\"\nCLOSELOGFILE\nECHO \"not in the log\"\nOPENLOGFILE\nECHO \"after\"");
  const std::vector<TLogLine> expected{Line(str_EchoCommand, {"before"}), Line(str_LogFileClosed),
                                       Line(str_LogFileOpened), Line(str_EchoCommand, {"after"})};
  EXPECT_EQ(Log.Lines(), expected);
}

TEST_F(CommandsTest, RexxRunsTheProcedureAndReportsItsResult) {
  RunBlock("REXX\n  x = 6\n  return x * 7\nXXER\nREXX\n  return\nXXER\nREXX\n  return 1 +\nXXER");
  const auto lines = Log.LinesWithout('%');
  // Two lines for each of the three procedures; a different number must stop the test before the
  // indexing below.
  ASSERT_EQ(lines.size(), 6u);
  EXPECT_EQ(lines[0], Line(str_ExecutingRexx));
  EXPECT_EQ(lines[1], Line(str_RexxReturned, {0, "42"}));
  EXPECT_EQ(lines[3], Line(str_RexxReturned, {0, ""}));
  // A procedure that does not run to its end reports the interpreter's error return.
  EXPECT_EQ(lines[4], Line(str_ExecutingRexx));
  // The exact error code is left open: the line need only differ from that of a complete run with
  // no result.
  EXPECT_NE(lines[5], Line(str_RexxReturned, {0, ""}));
  EXPECT_EQ(lines[5].Severity, MessageSeverity(str_RexxReturned));
}

TEST_F(CommandsTest, ExecRunsTheCommandLineAndKeepsItsExitCode) {
  RunBlock("EXEC exit 3");
  // TExecCommand::Execute takes its status from this global after the launcher returns, so it has
  // to hold the code of the latest program.
  EXPECT_EQ(DosExitCode, 3);
  EXPECT_EQ(Log.Lines().back(), Line(str_DosExitCode, {"exit 3", 3}));
}

}  // namespace

namespace {

// A run's outcome: the statuses of its EXEC and REXX commands in order (other commands
// have none), and the first of them that failed.
struct OutcomeCase {
  const char* Name;
  const char* Block;
  // Runs parallel to Texts, which is read with the same index, so both need the same length.
  // Commands without a status get no entry.
  std::vector<std::int32_t> Codes;  // REXX errors are given as -1: any non-zero value
  std::vector<std::string> Texts;
  // Counts statuses, not commands: an ECHO standing before a failing EXEC does not shift the
  // index.
  int FirstFailure;  // -1: the run did not fail
};
void PrintTo(const OutcomeCase& c, std::ostream* out) { *out << c.Name; }

class OutcomeTest : public CommandsTest, public ::testing::WithParamInterface<OutcomeCase> {};

TEST_P(OutcomeTest, ListsTheStatusesAndTheFirstFailure) {
  const OutcomeCase& c = GetParam();
  // The block has to outlive the outcome, whose Text members are views into its commands; RunBlock
  // would leave them dangling.
  const auto block = Block(c.Block);
  const TRunOutcome outcome = block->Execute();
  ASSERT_EQ(outcome.Statuses.size(), c.Codes.size());
  for (std::size_t i = 0; i < c.Codes.size(); ++i) {
    EXPECT_TRUE(outcome.Statuses[i].HasStatus);
    if (c.Codes[i] == -1) EXPECT_NE(outcome.Statuses[i].Code, 0) << i;
    else EXPECT_EQ(outcome.Statuses[i].Code, c.Codes[i]) << i;
    EXPECT_EQ(outcome.Statuses[i].Text, c.Texts[i]) << i;
  }
  // An empty FirstFailure must not be dereferenced, hence the guard on the two checks that follow.
  EXPECT_EQ(outcome.Failed(), c.FirstFailure >= 0);
  if (c.FirstFailure >= 0) {
    EXPECT_EQ(*outcome.FirstFailure, static_cast<std::size_t>(c.FirstFailure));
    // Comparing addresses shows that Failure refers to the entry in the list and not to a copy.
    EXPECT_EQ(&outcome.Failure(), &outcome.Statuses[static_cast<std::size_t>(c.FirstFailure)]);
  }
}

// In AllSucceed the procedure returns 5 yet its status is 0, since a REXX result is not an error.
// In FirstFailureOfSeveral the codes 0, 3, 4 give index 1, and the block runs on to the last EXEC.
// 127 is the shell's code for a command it cannot find. The names become parts of test names, so
// they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, OutcomeTest,
    ::testing::Values(
        OutcomeCase{"NoStatusCommands", "ECHO \"x\"\nDELAY 1\nSEMAPHORE POST \\SEM32\\CMD\\NONE", {}, {}, -1},
        OutcomeCase{"AllSucceed", "EXEC exit 0\nREXX\n  return 5\nXXER\nEXEC true", {0, 0, 0},
                    {"exit 0", "REXX", "true"}, -1},
        OutcomeCase{"FirstFailureOfSeveral", "EXEC exit 0\nEXEC exit 3\nECHO \"on\"\nEXEC exit 4", {0, 3, 4},
                    {"exit 0", "exit 3", "exit 4"}, 1},
        OutcomeCase{"RexxError", "REXX\n  return 1 +\nXXER\nEXEC exit 2", {-1, 2}, {"REXX", "exit 2"}, 0},
        OutcomeCase{"NotStarted", "EXEC /no/such/program", {127}, {"/no/such/program"}, 0}),
    [](const ::testing::TestParamInfo<OutcomeCase>& info) { return std::string(info.param.Name); });

}  // namespace
