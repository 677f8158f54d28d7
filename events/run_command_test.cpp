// RUN: nested runs on the same thread with their indentation, names that find nothing,
// the warning for events that are not of type NONE, and the end of a RUN chain that
// leads back into itself.

#include "events/run_command.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "config/load_events.h"
#include "config/reader_test_support.h"
#include "events/event_list.h"

namespace {

using namespace reader_testing;

class RunCommandTest : public ::testing::Test {
 protected:
  void Load(const std::string& bytes) {
    TEventsText text(bytes);
    Events = ReadEvents(text);
    SysEventListRef = Events.get();
    Log.emplace();
  }
  void TearDown() override {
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

TEST_F(RunCommandTest, ARunChainBackIntoItselfEndsAtTheDeepestLevel) {
  Load("EVENT PING TYPE NONE\n  RUN PONG\n  ECHO \"ping done\"\nEND\nEVENT PONG TYPE NONE\n  RUN ping\nEND\n");
  Events->At(0)->Execute();
  const auto lines = Log->Lines();
  int runs = 0;
  for (const TLogLine& line : lines) {
    if (line.Text.find(Message(str_EventRun, {"PING"})) != std::string::npos ||
        line.Text.find(Message(str_EventRun, {"PONG"})) != std::string::npos) {
      ++runs;
    }
  }
  EXPECT_EQ(runs, kMaxNestingDepth);
  const TLogLine refused = Line(str_EventCanNotBeExecuted, {0, kMaxNestingDepth % 2 == 0 ? "PONG" : "PING",
                                                            kNestingTooDeep}, kMaxNestingDepth);
  int refusals = 0;
  for (const TLogLine& line : lines) refusals += line == refused ? 1 : 0;
  EXPECT_EQ(refusals, 1);
  // Every level finishes its block: the outermost event's last line comes last.
  EXPECT_EQ(lines.back(), Line(str_EventExecuted, {0, "PING"}));
  EXPECT_EQ(NestingDepth, 0);
}

TEST_F(RunCommandTest, WithoutAnEventListNothingIsFound) {
  Load("EVENT X TYPE NONE\n  RUN X\nEND\n");
  SysEventListRef = nullptr;
  Events->At(0)->Execute();
  EXPECT_EQ(Log->Lines()[1], Line(str_EventNotFound, {"X"}));
}

}  // namespace
