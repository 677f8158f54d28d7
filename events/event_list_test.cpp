// TEventList: one watcher cycle asks every event once, lookups by name, and who destroys
// the events.

#include "events/event_list.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/reader_test_support.h"
#include "exec/command_list.h"

namespace {

using namespace reader_testing;

// Counts every probe event destroyed in this process, including those of other tests, so a test
// that reads it sets it to 0 first.
int Destroyed = 0;

// Overrides Check itself, so the answer is fixed and each question from the list is counted. It
// has no command block because these tests never execute it.
class TProbeEvent : public TEvent {
 public:
  TProbeEvent(const std::string& name, bool due) : TEvent(name, 0, "", 0, nullptr), Due(due) {}
  ~TProbeEvent() override { ++Destroyed; }
  std::int32_t GetType() const override { return evNone; }
  bool Check() override {
    ++Checks;
    return Due;
  }

  bool Due;
  int Checks = 0;
};

class EventListTest : public ::testing::Test {
 protected:
  // Quiet: the events' mutex messages go to a log file of the test's own.
  TCapturedLog Log;
};

struct TCycleCase {
  const char* Name;
  std::string Due;  // one letter per event: y due, n not
  std::vector<std::size_t> Returned;
};

class WatcherCycle : public EventListTest, public ::testing::WithParamInterface<TCycleCase> {};

TEST_P(WatcherCycle, AsksEveryEventOnceAndReturnsTheDueOnesInOrder) {
  const TCycleCase& c = GetParam();
  TEventList list;
  std::vector<TProbeEvent*> events;
  for (std::size_t i = 0; i < c.Due.size(); ++i) {
    auto event = std::make_unique<TProbeEvent>("CYCLE" + std::to_string(i), c.Due[i] == 'y');
    // The plain pointer is taken before the move; the list owns the event from then on, and the
    // pointer stays good as long as the list lives.
    events.push_back(event.get());
    list.Add(std::move(event));
  }
  // The second cycle shows that FirstDue starts again at the first event, wherever the scan
  // position was left.
  for (int cycle = 1; cycle <= 2; ++cycle) {
    std::vector<std::size_t> returned;
    for (TEvent* due = list.FirstDue(); due != nullptr; due = list.NextDue()) {
      for (std::size_t i = 0; i < events.size(); ++i) {
        if (events[i] == due) returned.push_back(i);
      }
      // Ends the test if NextDue keeps returning events instead of null, which would otherwise
      // loop for ever.
      ASSERT_LE(returned.size(), events.size()) << "the cycle does not end";
    }
    EXPECT_EQ(returned, c.Returned) << "cycle " << cycle;
    // One more check per cycle and event: a due event must not be asked again when the scan goes
    // on behind it, and the ones that are not due must not be skipped.
    for (const TProbeEvent* event : events) EXPECT_EQ(event->Checks, cycle) << event->Name;
  }
}

// With "yny" FirstDue returns event 0, and NextDue passes over event 1 and returns event 2. The
// position is then at the end, so the next call returns null without asking anyone. The rows
// ending in a due event cover this.
INSTANTIATE_TEST_SUITE_P(Cases, WatcherCycle,
                         ::testing::Values(TCycleCase{"Empty", "", {}}, TCycleCase{"NoneDue", "nnn", {}},
                                           TCycleCase{"FirstAndThird", "yny", {0, 2}},
                                           TCycleCase{"AllDue", "yyy", {0, 1, 2}},
                                           TCycleCase{"OnlyTheLast", "nny", {2}}),
                         CaseName);

TEST_F(EventListTest, FirstDueLeavesTheLaterEventsUnasked) {
  TEventList list;
  auto early = std::make_unique<TProbeEvent>("EARLY", true);
  auto late = std::make_unique<TProbeEvent>("LATE", true);
  TProbeEvent* first = early.get();
  TProbeEvent* second = late.get();
  list.Add(std::move(early));
  list.Add(std::move(late));
  EXPECT_EQ(list.FirstDue(), first);
  // The scan stops at the first due event, so a later one is asked only after the caller has dealt
  // with the earlier one.
  EXPECT_EQ(second->Checks, 0);
}

struct TNameCase {
  const char* Name;
  std::string Query;
  int Found;  // index, -1: none
};

class FindByName : public EventListTest, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(FindByName, TrimsAndUpperCasesTheQuery) {
  TEventList list;
  list.Add(std::make_unique<TProbeEvent>("STARTUP", false));
  list.Add(std::make_unique<TProbeEvent>("CLEANUP", false));
  // Z is no hexadecimal digit, so the escape ends after A0 and the name is two bytes long. The
  // query with a small z finds it only if the byte A0 is left alone while z becomes Z.
  list.Add(std::make_unique<TProbeEvent>("\xA0Z", false));
  const TEvent* found = list.FindByName(GetParam().Query);
  // A negative index stands for no match and must not reach At, which takes an unsigned one.
  EXPECT_EQ(found, GetParam().Found < 0 ? nullptr : list.At(GetParam().Found));
}

INSTANTIATE_TEST_SUITE_P(Cases, FindByName,
                         ::testing::Values(TNameCase{"Exact", "STARTUP", 0}, TNameCase{"Padded", "  startup ", 0},
                                           TNameCase{"TabsAround", "\tCleanUp\t", 1},
                                           TNameCase{"CyrillicNotUpperCased", "\xA0z", 2},
                                           TNameCase{"Prefix", "START", -1}, TNameCase{"Empty", "", -1}),
                         CaseName);

TEST_F(EventListTest, TheOwningListDestroysItsEventsAShadowListNone) {
  Destroyed = 0;
  {
    TEventList owner;
    owner.Add(std::make_unique<TProbeEvent>("KEPT1", false));
    owner.Add(std::make_unique<TProbeEvent>("KEPT2", false));
    {
      // The shadow list ends before its owner. If it destroyed the events, the count would already
      // be 2 after this block, and the owner would destroy them a second time.
      TShadowList shadow;
      shadow.Add(owner.At(0));
      shadow.Add(owner.At(1));
      EXPECT_EQ(shadow.FindByName("kept2"), owner.At(1));
    }
    EXPECT_EQ(Destroyed, 0);
    EXPECT_EQ(owner.At(0)->Name, "KEPT1");
  }
  EXPECT_EQ(Destroyed, 2);
}

}  // namespace
