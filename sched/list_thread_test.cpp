// The polling watchers: which events each one keeps, one pass over the list, the loop
// around the exit semaphore, and no spinning when the exit semaphore cannot be waited on.

#include "sched/list_thread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "events/event_list.h"
#include "sched/flag_thread.h"
#include "sched/group_thread.h"
#include "sched/rexx_evaluate_thread.h"
#include "sched/sched_test_support.h"
#include "sched/time_thread.h"

namespace {

using sched_test::AddEvent;
using sched_test::TProbeEvent;
using thread_test::EndsWithin;
using thread_test::Message;

// The probes, the group thread and TakeRequests have to agree on this number: TakeRequests looks
// the queue up by group and returns an empty vector when the group has none.
constexpr unsigned kGroup = 2;

class ListThreadTest : public sched_test::TSchedFixture {};

// One row of the table below. The five messages share the type str_Type, so a row with two of them
// swapped still compiles; their order is init, shadow, ready, start, end. The codes in accepted
// must ascend, because the test adds its events in the order 1 to 7 and compares the names of the
// shadows by position.
struct TWatcherKind {
  const char* name;
  std::function<std::unique_ptr<TListThread>(TEventList&)> make;
  std::vector<std::int32_t> accepted;
  str_Type init, shadow, ready, start, end;
};

// Gives the watchers one factory signature, so that a table row can hold any of them although the
// time watcher's constructor takes a second argument.
template <typename Thread>
std::unique_ptr<TListThread> Make(TEventList& events) {
  return std::make_unique<Thread>(events);
}

// The probes of these tests never reach the store of the time watcher.
class TUnusedStore final : public TLastRunStore {
 public:
  std::int32_t GetLastRun(std::string_view) override { return -1; }
  void SaveLastRun(std::string_view, std::int32_t) override {}
};
// At namespace scope because TTimeThread keeps a reference to its store, which therefore has to
// outlive every watcher built here.
TUnusedStore UnusedStore;

// Has to stand before the table, whose use of Make<TTimeThread> would otherwise instantiate the
// general template, and that one passes no store.
template <>
std::unique_ptr<TListThread> Make<TTimeThread>(TEventList& events) {
  return std::make_unique<TTimeThread>(events, UnusedStore);
}

// GoogleTest finds this by argument-dependent lookup and prints the row's name instead of the raw
// bytes of the struct.
void PrintTo(const TWatcherKind& kind, std::ostream* out) { *out << kind.name; }

class ListThreadKinds : public sched_test::TSchedFixture, public testing::WithParamInterface<TWatcherKind> {};

// One event of every type code, in the order 1 to 7.
TEST_P(ListThreadKinds, KeepsTheEventsOfItsTypesInListOrder) {
  const TWatcherKind& kind = GetParam();
  TEventList events;
  for (std::int32_t type = 1; type <= 7; ++type) AddEvent<TProbeEvent>(events, Journal, "T" + std::to_string(type), type);
  // Taken just before the watcher is built, so that only lines written from its construction on
  // are searched.
  const std::size_t before = Log.Text().size();
  std::unique_ptr<TListThread> thread = kind.make(events);

  std::vector<std::string> expectedNames;
  for (std::int32_t type : kind.accepted) expectedNames.push_back("T" + std::to_string(type));
  std::vector<std::string> names;
  for (std::size_t i = 0; i < thread->Shadows.Count(); ++i) names.push_back(thread->Shadows.At(i)->Name);
  EXPECT_EQ(names, expectedNames);
  for (std::int32_t type = 1; type <= 7; ++type) {
    const bool accepted = std::find(kind.accepted.begin(), kind.accepted.end(), type) != kind.accepted.end();
    EXPECT_EQ(thread->Accept(type), accepted) << type;
  }

  // The messages in order: the list's start, one line per shadow, the list's end.
  std::vector<std::string> expectedLines{Message(kind.init)};
  for (const std::string& name : expectedNames) expectedLines.push_back(Message(kind.shadow, {name}));
  expectedLines.push_back(Message(kind.ready));
  const std::string text = Log.Text().substr(before);
  // Each search starts where the previous line was found, so a line that occurs only before its
  // predecessor gives npos and ends the test.
  std::size_t at = 0;
  for (const std::string& line : expectedLines) {
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  EXPECT_EQ(thread->StartMsg, kind.start);
  EXPECT_EQ(thread->EndMsg, kind.end);
  EXPECT_EQ(Journal.All().size(), 0u) << "nothing is asked before the thread runs";
}

INSTANTIATE_TEST_SUITE_P(
    Table, ListThreadKinds,
    testing::Values(TWatcherKind{"Flag", Make<TFlagThread>, {evFlag, evMask, evChange}, str_InitializingFlagList,
                                 str_ShadowInFlagListCreated, str_FlagListInitialized, str_FlagThreadStarted,
                                 str_FlagThreadEnded},
                    TWatcherKind{"Time", Make<TTimeThread>, {evTime}, str_InitializingTimeList,
                                 str_ShadowInTimeListCreated, str_TimeListInitialized, str_TimeThreadStarted,
                                 str_TimeThreadEnded},
                    TWatcherKind{"RexxEvaluate", Make<TRexxEvaluateThread>, {evEvaluate},
                                 str_InitializingRexxEvaluateList, str_ShadowInRexxEvaluateListCreated,
                                 str_RexxEvaluateListInitialized, str_RexxEvaluateThreadStarted,
                                 str_RexxEvaluateThreadEnded}),
    [](const testing::TestParamInfo<TWatcherKind>& info) { return std::string(info.param.name); });

TEST_F(ListThreadTest, APassAsksEveryEventOnceAndSubmitsTheDueOnesInOrder) {
  TEventList events;
  TProbeEvent* first = AddEvent<TProbeEvent>(events, Journal, "A", evFlag, kGroup, 3, true);
  AddEvent<TProbeEvent>(events, Journal, "B", evMask, kGroup, 3, false);
  TProbeEvent* third = AddEvent<TProbeEvent>(events, Journal, "C", evChange, kGroup, 3, true);
  // Never resumed, so it takes nothing from its queue and the requests stay there for
  // TakeRequests.
  TGroupThread group(kGroup);
  TFlagThread thread(events);

  thread.Pass();
  EXPECT_EQ(Journal.All(), (std::vector<std::string>{"check A", "check B", "check C"}));
  std::vector<sched_test::TRequest> requests = sched_test::TakeRequests(kGroup);
  // A and C are due and B is not, hence two requests. All three events have priority 3, so
  // priority cannot account for the order in which they are read.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].data, static_cast<void*>(first));
  EXPECT_EQ(requests[1].data, static_cast<void*>(third));
  EXPECT_EQ(Reports.Count(), 1u);

  // The next pass starts from the first event again.
  third->Due = false;
  thread.Pass();
  // Three checks from each of the two passes. TakeRequests emptied the queue after the first pass,
  // so the single request below comes from the second, with C no longer due.
  EXPECT_EQ(Journal.All().size(), 6u);
  EXPECT_EQ(Journal.Count("check B"), 2u);
  requests = sched_test::TakeRequests(kGroup);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].data, static_cast<void*>(first));
}

// The exit semaphore is posted while the thread sleeps after its first pass.
TEST_F(ListThreadTest, TheExitEndsTheSleepWithoutAnotherPass) {
  TEventList events;
  AddEvent<TProbeEvent>(events, Journal, "A", evTime, kGroup);
  AddEvent<TProbeEvent>(events, Journal, "B", evTime, kGroup);
  TTimeThread thread(events, UnusedStore);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  // Two entries mean that both events of the first pass have been checked; neither is due, so no
  // group queue is needed.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Journal.All().size() == 2; }, 5000));
  ExitSem.Post();
  // The limit is shorter than the 5000 ms between passes, so a watcher that merely slept out its
  // wait would normally miss it.
  ASSERT_TRUE(EndsWithin(thread, 3000));
  EXPECT_EQ(Journal.All().size(), 2u);
  EXPECT_EQ(Reports.Count(), 1u);
  const std::size_t started = Log.Find(Message(str_TimeThreadStarted));
  ASSERT_NE(started, std::string::npos);
  EXPECT_LT(started, Log.Find(Message(str_TimeThreadEnded)));
}

TEST_F(ListThreadTest, AnEmptyListStartsAndEndsAtOnce) {
  TEventList events;
  // Due, yet of a type the watcher does not accept, so a check or a report could only come from a
  // pass that should not run.
  AddEvent<TProbeEvent>(events, Journal, "ONLYNONE", evNone, kGroup, 0, true);
  TRexxEvaluateThread thread(events);
  EXPECT_EQ(thread.Shadows.Count(), 0u);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(EndsWithin(thread, 3000));
  EXPECT_EQ(Log.Count(Message(str_RexxEvaluateThreadStarted)), 1u);
  EXPECT_EQ(Log.Count(Message(str_RexxEvaluateThreadEnded)), 1u);
  EXPECT_EQ(Reports.Count(), 0u);
  EXPECT_EQ(Journal.All().size(), 0u);
}

// Without an exit semaphore the wait fails at once; the thread must keep its pace of a
// pass every few seconds and end soon after the semaphore appears and is posted.
TEST(ListThreadAlone, AWaitThatFailsAtOnceDoesNotSpin) {
  // No fixture here, since its constructor would create the exit semaphore that this test needs to
  // be absent at first.
  thread_test::TLogCapture log;
  sched_test::TJournal journal;
  TEventList events;
  AddEvent<TProbeEvent>(events, journal, "POLLED", evFlag, kGroup);
  TFlagThread thread(events);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return journal.All().size() >= 1; }, 5000));
  // Far shorter than the pause between passes but long enough for a spinning loop to add many
  // checks, so the count must still be one.
  os2::DosSleep(300);
  EXPECT_EQ(journal.All().size(), 1u);
  TEventSem exitSem;
  ASSERT_EQ(exitSem.Create(kDaemonExitSemName, 0, false), os2::NO_ERROR);
  exitSem.Post();
  EXPECT_TRUE(EndsWithin(thread, 5000));
  EXPECT_EQ(log.Count(Message(str_FlagThreadEnded)), 1u);
}

}  // namespace
