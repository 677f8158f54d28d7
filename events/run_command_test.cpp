// RUN: nested runs on the same thread with their indentation, names that find nothing,
// the warning for events that are not of type NONE, long chains of distinct events, and
// the refusal of a RUN that leads back into a running event.

#include "events/run_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/load_events.h"
#include "config/reader_test_support.h"
#include "events/event_list.h"
#include "rexx/global_vars.h"
#include "tests/support/test_support.h"

namespace {

using namespace reader_testing;

class RunCommandTest : public ::testing::Test {
 protected:
  void Load(const std::string& bytes) {
    TEventsText text(bytes);
    Events = Read(text);
    SysEventListRef = Events.get();
    Log.emplace();
  }
  void TearDown() override {
    GlobalVars.Clear();
    SysEventListRef = nullptr;
    NestingDepth = 0;
  }

  // The reader's own messages are not looked at: the log starts after the events are read.
  std::optional<TCapturedLog> Quiet{std::in_place};
  std::unique_ptr<TEventList> Events;
  std::optional<TCapturedLog> Log;
};

TEST_F(RunCommandTest, NestedEventsRunIndentedOnTheSameThread) {
  Load("EVENT OUTER GROUP 1 TYPE NONE\n  ECHO \"out\"\n  RUN  inner \n  ECHO \"back\"\nEND\n"
       "EVENT INNER GROUP 9 TYPE NONE\n  ECHO \"in\"\n  RUN DEEPEST\nEND\n"
       "EVENT DEEPEST TYPE NONE\n  ECHO \"deep\"\nEND\n");
  Events->FindByName("OUTER")->Execute();
  const std::vector<TLogLine> expected{
      Line(str_ExecutingEvent, {1, "OUTER"}),
      Line(str_EchoCommand, {"out"}),
      Line(str_EventRun, {"INNER"}),
      Line(str_ExecutingEvent, {9, "INNER"}, 1),
      Line(str_EchoCommand, {"in"}, 1),
      Line(str_EventRun, {"DEEPEST"}, 1),
      Line(str_ExecutingEvent, {0, "DEEPEST"}, 2),
      Line(str_EchoCommand, {"deep"}, 2),
      Line(str_EventExecuted, {0, "DEEPEST"}, 2),
      Line(str_EventExecuted, {9, "INNER"}, 1),
      Line(str_EchoCommand, {"back"}),
      Line(str_EventExecuted, {1, "OUTER"}),
  };
  EXPECT_EQ(Log->Lines(), expected);
  EXPECT_EQ(NestingDepth, 0);
}

TEST_F(RunCommandTest, ANameThatFindsNothingIsReportedAsWritten) {
  Load("EVENT X TYPE NONE\n  RUN  Nobody Here \n  RUN\n  ECHO \"goes on\"\nEND\n");
  Events->At(0)->Execute();
  const std::vector<TLogLine> expected{
      Line(str_ExecutingEvent, {0, "X"}),   Line(str_EventNotFound, {"Nobody Here"}),
      Line(str_EventNotFound, {""}),        Line(str_EchoCommand, {"goes on"}),
      Line(str_EventExecuted, {0, "X"}),
  };
  EXPECT_EQ(Log->Lines(), expected);
}

TEST_F(RunCommandTest, AnEventNotOfTypeNoneIsWarnedAboutAndRunsAllTheSame) {
  Load("EVENT X TYPE NONE\n  RUN watched\nEND\nEVENT WATCHED TYPE MASK nothing-matches-*.none\n  ECHO \"ran\"\nEND\n");
  Events->At(0)->Execute();
  const auto lines = Log->Lines();
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[1], Line(str_EventRunWarning, {"WATCHED"}));
  EXPECT_EQ(lines[2], Line(str_EventRun, {"WATCHED"}));
  EXPECT_EQ(lines[4], Line(str_EchoCommand, {"ran"}, 1));
}

// Events E1 .. Ecount, each of which records its name in the global variable "deepest"
// and runs the next; the last one echoes "end of chain".
std::string Chain(int count) {
  std::string text;
  for (int i = 1; i <= count; ++i) {
    const std::string name = "E" + std::to_string(i);
    text += "EVENT " + name + " TYPE NONE\n  REXX\n  call TavSetGlobalVar 'deepest', '" + name + "'\n  XXER\n";
    if (i < count) text += "  RUN E" + std::to_string(i + 1) + "\n";
    else text += "  ECHO \"end of chain\"\n";
    text += "END\n";
  }
  return text;
}

int Count(const std::vector<TLogLine>& lines, const TLogLine& wanted) {
  int found = 0;
  for (const TLogLine& line : lines) found += line == wanted ? 1 : 0;
  return found;
}

TEST_F(RunCommandTest, AChainOfDistinctEventsRunsToItsEnd) {
  constexpr int kEvents = 40;
  Load(Chain(kEvents));
  Events->At(0)->Execute();
  const auto lines = Log->Lines();
  EXPECT_EQ(Count(lines, Line(str_EchoCommand, {"end of chain"}, kEvents - 1)), 1);
  for (const TLogLine& line : lines) EXPECT_TRUE(line.Severity != '!' && line.Severity != '*') << line;
  EXPECT_EQ(lines.back(), Line(str_EventExecuted, {0, "E1"}));
  EXPECT_EQ(GlobalVars.GetVar("deepest"), "E" + std::to_string(kEvents));
  EXPECT_EQ(NestingDepth, 0);
}

// So deep that the indentation fills the log lines (they are cut as every long line is),
// which is why the variable tells how far the chain went.
TEST_F(RunCommandTest, AChainLongerThanAnyEventsFileNeedsEndsAtTheDeepestLevel) {
  if (testing_support::kThreadSanitizer) GTEST_SKIP() << "every level holds its event's mutex";
  Load(Chain(kMaxNestingDepth + 5));
  Events->At(0)->Execute();
  EXPECT_EQ(GlobalVars.GetVar("deepest"), "E" + std::to_string(kMaxNestingDepth + 1));
  EXPECT_EQ(Log->Lines().back(), Line(str_EventExecuted, {0, "E1"}));
  EXPECT_EQ(NestingDepth, 0);
}

// A RUN into an event that runs on this thread already would never end: it is refused at
// once, and the block that asked for it goes on.
struct TRecursionCase {
  const char* Name;
  std::string Events;
  std::vector<TLogLine> Expected;
};

class RunRecursion : public RunCommandTest, public ::testing::WithParamInterface<TRecursionCase> {};

TEST_P(RunRecursion, IsRefusedWhereItWouldEnterARunningEvent) {
  Load(GetParam().Events);
  Events->At(0)->Execute();
  EXPECT_EQ(Log->Lines(), GetParam().Expected);
  EXPECT_EQ(NestingDepth, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RunRecursion,
    ::testing::Values(
        TRecursionCase{"Itself",
                       "EVENT SELF GROUP 3 TYPE NONE\n  RUN self\n  ECHO \"goes on\"\nEND\n",
                       {Line(str_ExecutingEvent, {3, "SELF"}),
                        Line(str_EventCanNotBeExecuted, {3, "SELF", kNestingTooDeep}),
                        Line(str_EchoCommand, {"goes on"}), Line(str_EventExecuted, {3, "SELF"})}},
        TRecursionCase{"APairThatRunsEachOther",
                       "EVENT PING TYPE NONE\n  RUN PONG\n  ECHO \"ping done\"\nEND\n"
                       "EVENT PONG GROUP 2 TYPE NONE\n  RUN ping\n  ECHO \"pong done\"\nEND\n",
                       {Line(str_ExecutingEvent, {0, "PING"}), Line(str_EventRun, {"PONG"}),
                        Line(str_ExecutingEvent, {2, "PONG"}, 1),
                        Line(str_EventCanNotBeExecuted, {0, "PING", kNestingTooDeep}, 1),
                        Line(str_EchoCommand, {"pong done"}, 1), Line(str_EventExecuted, {2, "PONG"}, 1),
                        Line(str_EchoCommand, {"ping done"}), Line(str_EventExecuted, {0, "PING"})}},
        TRecursionCase{"BackToTheFirstOfThree",
                       "EVENT A TYPE NONE\n  RUN B\nEND\nEVENT B TYPE NONE\n  RUN C\nEND\n"
                       "EVENT C TYPE NONE\n  RUN A\n  RUN B\n  RUN C\nEND\n",
                       {Line(str_ExecutingEvent, {0, "A"}), Line(str_EventRun, {"B"}),
                        Line(str_ExecutingEvent, {0, "B"}, 1), Line(str_EventRun, {"C"}, 1),
                        Line(str_ExecutingEvent, {0, "C"}, 2),
                        Line(str_EventCanNotBeExecuted, {0, "A", kNestingTooDeep}, 2),
                        Line(str_EventCanNotBeExecuted, {0, "B", kNestingTooDeep}, 2),
                        Line(str_EventCanNotBeExecuted, {0, "C", kNestingTooDeep}, 2),
                        Line(str_EventExecuted, {0, "C"}, 2), Line(str_EventExecuted, {0, "B"}, 1),
                        Line(str_EventExecuted, {0, "A"})}},
        // Once a nested run has ended, its event may be run again by the same block.
        TRecursionCase{"TheSameEventTwiceInARow",
                       "EVENT OUTER TYPE NONE\n  RUN TWICE\n  RUN TWICE\nEND\nEVENT TWICE TYPE NONE\nEND\n",
                       {Line(str_ExecutingEvent, {0, "OUTER"}), Line(str_EventRun, {"TWICE"}),
                        Line(str_ExecutingEvent, {0, "TWICE"}, 1), Line(str_EventExecuted, {0, "TWICE"}, 1),
                        Line(str_EventRun, {"TWICE"}), Line(str_ExecutingEvent, {0, "TWICE"}, 1),
                        Line(str_EventExecuted, {0, "TWICE"}, 1), Line(str_EventExecuted, {0, "OUTER"})}}),
    CaseName);

TEST_F(RunCommandTest, WithoutAnEventListNothingIsFound) {
  Load("EVENT X TYPE NONE\n  RUN X\nEND\n");
  SysEventListRef = nullptr;
  Events->At(0)->Execute();
  EXPECT_EQ(Log->Lines()[1], Line(str_EventNotFound, {"X"}));
}

// The commands of a nested run are the outer run's: its first failure fails the outer
// run, after the outer run's own statuses; a RUN that finds nothing fails nothing.
TEST_F(RunCommandTest, TheFirstFailureOfANestedRunFailsTheOuterRun) {
  Load("EVENT OUTER TYPE NONE\n  EXEC exit 0\n  RUN NOSUCH\n  RUN INNER\n  EXEC exit 4\nEND\n"
       "EVENT INNER TYPE NONE\n  EXEC exit 0\n  EXEC exit 3\n  EXEC exit 5\nEND\n"
       "EVENT FINE TYPE NONE\n  RUN NOSUCH\n  EXEC exit 0\nEND\n");
  const TRunOutcome outer = Events->FindByName("OUTER")->Execute();
  ASSERT_TRUE(outer.Failed());
  ASSERT_EQ(outer.Statuses.size(), 3u);
  EXPECT_EQ(*outer.FirstFailure, 1u);
  EXPECT_EQ(outer.Failure().Text, "exit 3");
  EXPECT_EQ(outer.Failure().Code, 3);
  EXPECT_EQ(outer.Statuses[2].Code, 4);
  EXPECT_FALSE(Events->FindByName("FINE")->Execute().Failed());
}

}  // namespace
