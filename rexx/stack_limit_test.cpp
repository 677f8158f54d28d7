// Procedures and conditions that recurse without end: each ends as an error of its own
// (the interpreter's HALT, error 4) on every kind of thread, the next run goes on as if
// nothing had happened, and ordinary deep recursion still works.

#include "rexx/rexx.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <thread>
#include <tuple>

#include "platform/os2.h"
#include "platform/thread_test_support.h"
#include "tests/support/test_support.h"

namespace {

using testing_support::OnPlatformThread;

constexpr std::int32_t kHalted = -4;

struct TRun {
  std::int32_t Returned = 1;
  std::string Result = "stale";
};

TRun RunProcedure(const std::string& source) {
  TRun run;
  run.Returned = RunRexx("DEEP", source.c_str(), "", run.Result, 255, rexx_Event);
  return run;
}

// A subroutine, a function and an INTERPRET, each of which enters itself again.
const char* const kRunaways[] = {
    "call r 1\r\nreturn 'never'\r\nr: procedure\r\n  parse arg depth\r\n  call r depth + 1\r\n  return\r\n",
    "return f()\r\nf: return f() + 1\r\n",
    "s = 'interpret s'\r\ninterpret s\r\nreturn 'never'\r\n",
};

std::string Depth(int levels) {
  return "call r 1\r\nreturn result\r\nr: procedure\r\n  parse arg depth\r\n  if depth = " + std::to_string(levels) +
         " then return depth\r\n  call r depth + 1\r\n  return result\r\n";
}

enum class Where { MainThread, PlatformThread, OtherThread };

std::string WhereName(const ::testing::TestParamInfo<Where>& info) {
  return info.param == Where::MainThread ? "MainThread" : info.param == Where::PlatformThread ? "PlatformThread" : "OtherThread";
}

void On(Where where, const std::function<void()>& body) {
  if (where == Where::MainThread) body();
  else if (where == Where::PlatformThread) OnPlatformThread(body);
  else std::thread(body).join();
}

class RunawayRecursion : public ::testing::TestWithParam<Where> {
 protected:
  void SetUp() override {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "Regina's report of a deeply nested error overruns its heap block under AddressSanitizer";
  }
};

TEST_P(RunawayRecursion, EndsTheProcedureWithAnErrorAndTheNextRunGoesOn) {
  for (const char* runaway : kRunaways) {
    SCOPED_TRACE(runaway);
    TRun halted;
    TRun next;
    On(GetParam(), [&] {
      halted = RunProcedure(runaway);
      next = RunProcedure("return 'next'\r\n");
    });
    EXPECT_EQ(halted.Returned, kHalted);
    EXPECT_EQ(halted.Result, "");
    EXPECT_EQ(next.Returned, 0);
    EXPECT_EQ(next.Result, "next");
  }
}

TEST_P(RunawayRecursion, EndsAConditionWithAnError) {
  std::int32_t returned = 0;
  std::string result = "stale";
  On(GetParam(), [&] { returned = EvaluateRexx("DEEP", "f()\r\nf: return f()", "", result, 255); });
  EXPECT_EQ(returned, kHalted);
  EXPECT_EQ(result, "");
}

INSTANTIATE_TEST_SUITE_P(Threads, RunawayRecursion,
                         ::testing::Values(Where::MainThread, Where::PlatformThread, Where::OtherThread), WhereName);

class DeepRecursion : public ::testing::TestWithParam<Where> {};

// A thousand levels fit even where the stack is 1 MiB (ulimit -s 1024).
TEST_P(DeepRecursion, OfAThousandLevelsIsLeftAlone) {
  TRun run;
  On(GetParam(), [&] { run = RunProcedure(Depth(1000)); });
  EXPECT_EQ(run.Returned, 0);
  EXPECT_EQ(run.Result, "1000");
}

// The daemon's own threads hold far more than the thousands of levels real procedures use.
INSTANTIATE_TEST_SUITE_P(Threads, DeepRecursion,
                         ::testing::Values(Where::MainThread, Where::PlatformThread, Where::OtherThread), WhereName);

TEST(DeepRecursion, OfTenThousandLevelsFitsOnTheDaemonsThreads) {
  TRun run;
  OnPlatformThread([&] { run = RunProcedure(Depth(10000)); });
  EXPECT_EQ(run.Returned, 0);
  EXPECT_EQ(run.Result, "10000");
}

// A procedure that traps the halt and goes on down in its handler is halted again there:
// the handler's own recursion ends it, and the next run on the thread goes on.
struct TTrappingRunaway {
  const char* Name;
  const char* Source;
  std::int32_t Returned;
  const char* Result;
};

std::string Lines(std::initializer_list<const char*> lines) {
  std::string text;
  for (const char* line : lines) text += std::string(line) + "\r\n";
  return text;
}

const std::string kDeep = Lines({"deep: procedure", "  parse arg n", "  call deep n + 1", "  return"});

const TTrappingRunaway kTrappingRunaways[] = {
    // The handler calls the runaway again; its trap is spent, so the second halt ends it.
    {"HandlerRecursesAgain",
     "signal on halt name caught\r\ncall deep 1\r\nreturn 'never'\r\ncaught:\r\ncall deep 1\r\nreturn 'after'\r\n",
     kHalted, ""},
    // The handler sets a trap again before it recurses: that trap gets the second halt.
    {"HandlerTrapsAgain",
     "signal on halt name caught\r\ncall deep 1\r\nreturn 'never'\r\ncaught:\r\nsignal on halt name again\r\n"
     "call deep 1\r\nreturn 'after'\r\nagain:\r\nexit 'twice'\r\n",
     0, "twice"},
    // CALL ON HALT: the handler is a call, and halts wait while it runs.
    {"CalledHandlerRecurses",
     "call on halt name caught\r\ncall deep 1\r\nreturn 'never'\r\ncaught:\r\ncall deep 1\r\nreturn\r\n", kHalted, ""},
    // A handler that sets its trap again every time and goes on down.
    {"HandlerTrapsForEver",
     "signal on halt name caught\r\ncall deep 1\r\nreturn 'never'\r\ncaught:\r\nsignal on halt name caught\r\n"
     "call deep 1\r\nreturn 'after'\r\n",
     kHalted, ""},
    // A function's recursion, trapped and entered again from the handler.
    {"FunctionRecursesAgain",
     "signal on halt name caught\r\nreturn f()\r\ncaught:\r\nreturn f()\r\nf: return f() + 1\r\n", kHalted, ""},
};

class TrappingRunaway : public ::testing::TestWithParam<std::tuple<TTrappingRunaway, Where>> {
 protected:
  void SetUp() override {
    if (testing_support::kAddressSanitizer) GTEST_SKIP() << "Regina's report of a deeply nested error overruns its heap block under AddressSanitizer";
  }
};

TEST_P(TrappingRunaway, IsHaltedAgainAndTheNextRunGoesOn) {
  const TTrappingRunaway& runaway = std::get<0>(GetParam());
  const Where where = std::get<1>(GetParam());
  TRun halted;
  TRun next;
  On(where, [&] {
    halted = RunProcedure(runaway.Source + kDeep);
    next = RunProcedure("return 'next'\r\n");
  });
  EXPECT_EQ(halted.Returned, runaway.Returned);
  EXPECT_EQ(halted.Result, runaway.Result);
  EXPECT_EQ(next.Returned, 0);
  EXPECT_EQ(next.Result, "next");
}

INSTANTIATE_TEST_SUITE_P(
    Threads, TrappingRunaway,
    ::testing::Combine(::testing::ValuesIn(kTrappingRunaways),
                       ::testing::Values(Where::MainThread, Where::PlatformThread, Where::OtherThread)),
    [](const ::testing::TestParamInfo<std::tuple<TTrappingRunaway, Where>>& info) {
      const Where where = std::get<1>(info.param);
      return std::string(std::get<0>(info.param).Name) + "On" +
             (where == Where::MainThread ? "MainThread" : where == Where::PlatformThread ? "PlatformThread" : "OtherThread");
    });

// The halt is the procedure's own condition: one that traps HALT handles it.
TEST(RunawayRecursion, EndsInAHaltThatTheProcedureMayTrap) {
  const TRun run = RunProcedure("signal on halt\r\ncall r\r\nreturn 'never'\r\nr: call r\r\nreturn\r\nhalt: exit 'halted'\r\n");
  EXPECT_EQ(run.Returned, 0);
  EXPECT_EQ(run.Result, "halted");
}

}  // namespace
