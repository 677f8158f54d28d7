// Procedures and conditions that recurse without end: each ends as an error of its own
// (the interpreter's HALT, error 4) on every kind of thread, the next run goes on as if
// nothing had happened, and ordinary deep recursion still works.

#include "rexx/rexx.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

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

// The halt is the procedure's own condition: one that traps HALT handles it.
TEST(RunawayRecursion, EndsInAHaltThatTheProcedureMayTrap) {
  const TRun run = RunProcedure("signal on halt\r\ncall r\r\nreturn 'never'\r\nr: call r\r\nreturn\r\nhalt: exit 'halted'\r\n");
  EXPECT_EQ(run.Returned, 0);
  EXPECT_EQ(run.Result, "halted");
}

}  // namespace
