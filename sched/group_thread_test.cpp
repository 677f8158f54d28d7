// The group thread: the order requests run in, the end after the exit semaphore, the
// group's named objects, and loops that must not spin when a wait cannot work.

#include "sched/group_thread.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "events/event_list.h"
#include "sched/group_queues.h"
#include "sched/sched_test_support.h"

// Shortens the group thread's longest wait, so that tests of time-outs stay fast.
class TGroupThreadTiming {
 public:
  // Call it between construction and Resume: WaitTime is a plain field, which the running thread
  // reads at every wait without a lock.
  static void SetWaitTime(TGroupThread& thread, os2::ULONG milliseconds) { thread.WaitTime = milliseconds; }
};

namespace {

using sched_test::TProbeEvent;
using sched_test::TSchedFixture;
using thread_test::EndsWithin;
using thread_test::Message;

constexpr unsigned kGroup = 4;

// Keeps only the run entries of the journal, in order and without their prefix, so "check A", "run
// B" gives {"B"}.
std::vector<std::string> Runs(const sched_test::TJournal& journal) {
  std::vector<std::string> runs;
  for (const std::string& entry : journal.All()) {
    // A search backwards from position 0 can match only at the start, which makes it a prefix
    // test; 4 is the length of "run ".
    if (entry.rfind("run ", 0) == 0) runs.push_back(entry.substr(4));
  }
  return runs;
}

// With priorities {2, 9, 9} the run order is {1, 2, 0}: the two nines in the order written, then
// the two.
struct TPriorityCase {
  std::vector<std::int32_t> priorities;  // of the requests, in the order written
  std::vector<int> runOrder;             // indexes of the requests, in the order run
};

class GroupThreadTest : public TSchedFixture {};

void PrintTo(const TPriorityCase& priorityCase, std::ostream* out) {
  *out << "priorities";
  for (std::int32_t priority : priorityCase.priorities) *out << ' ' << priority;
}

class GroupThreadOrder : public TSchedFixture, public testing::WithParamInterface<TPriorityCase> {};

// All requests are written and the exit is posted before the thread is resumed, so the order
// depends on the queue alone and not on timing.
TEST_P(GroupThreadOrder, HighestPriorityFirstOldestFirstAmongEquals) {
  TEventList events;
  std::vector<TProbeEvent*> probes;
  for (std::size_t i = 0; i < GetParam().priorities.size(); ++i) {
    probes.push_back(sched_test::AddEvent<TProbeEvent>(events, Journal, "E" + std::to_string(i), evNone, kGroup,
                                                       GetParam().priorities[i]));
  }
  // Built before the first SubmitRequest, since its constructor publishes the queue, and declared
  // after events, so that its destructor waits for the thread while the events still exist.
  TGroupThread thread(kGroup);
  for (TProbeEvent* probe : probes) SubmitRequest(*probe);
  // An exit posted this early cuts nothing off: Execute looks at it only after a read that finds
  // the queue empty.
  ExitSem.Post();
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(EndsWithin(thread, 5000));
  std::vector<std::string> expected;
  for (int index : GetParam().runOrder) expected.push_back("E" + std::to_string(index));
  EXPECT_EQ(Runs(Journal), expected);
}

// The cases cover a tie at the top, priorities from 0 to 15 with a tie at each end, equal
// priorities alone, and a single request.
INSTANTIATE_TEST_SUITE_P(Table, GroupThreadOrder,
                         testing::Values(TPriorityCase{{2, 9, 9}, {1, 2, 0}},
                                         TPriorityCase{{0, 15, 7, 15, 0}, {1, 3, 2, 0, 4}},
                                         TPriorityCase{{5, 5, 5}, {0, 1, 2}},
                                         TPriorityCase{{1}, {0}}));

// The queue holds the event's address and does not merge equal entries, so two requests for one
// event are two elements and two runs.
TEST_F(GroupThreadTest, TheSameEventQueuedTwiceRunsTwice) {
  TEventList events;
  auto* probe = sched_test::AddEvent<TProbeEvent>(events, Journal, "TWICE", evNone, kGroup);
  TGroupThread thread(kGroup);
  SubmitRequest(*probe);
  SubmitRequest(*probe);
  ExitSem.Post();
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(EndsWithin(thread, 5000));
  EXPECT_EQ(Runs(Journal), (std::vector<std::string>{"TWICE", "TWICE"}));
  EXPECT_EQ(Log.Count(Message(str_EventExecuted, {kGroup, "TWICE"})), 2u);
}

// The exit semaphore is posted while one event runs and five more wait behind it.
TEST_F(GroupThreadTest, RequestsQueuedAtTheExitAllRunBeforeTheThreadEnds) {
  TEventList events;
  auto* busy = sched_test::AddEvent<TProbeEvent>(events, Journal, "BUSY", evNone, kGroup);
  // Must come before the request is submitted: Execute tests the flag as the run starts and then
  // waits on the semaphore created here.
  busy->Hold();
  std::vector<TProbeEvent*> waiting;
  for (int i = 0; i < 5; ++i) {
    waiting.push_back(sched_test::AddEvent<TProbeEvent>(events, Journal, "W" + std::to_string(i), evNone, kGroup));
  }
  TGroupThread thread(kGroup);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  SubmitRequest(*busy);
  // The entry is journalled before the run waits at its gate, so from here the thread is inside
  // BUSY and cannot read the queue.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Journal.Count("run BUSY") == 1; }, 5000));
  for (TProbeEvent* probe : waiting) SubmitRequest(*probe);
  // Posted before the release, so that the exit and all five requests are in place when the thread
  // next reads.
  ExitSem.Post();
  busy->Release();
  ASSERT_TRUE(EndsWithin(thread, 5000));

  // All six have the default priority 0, so the waiting ones run in the order they were written.
  EXPECT_EQ(Runs(Journal), (std::vector<std::string>{"BUSY", "W0", "W1", "W2", "W3", "W4"}));
  const std::size_t ended = Log.Find(Message(str_GroupThreadEnded, {kGroup}));
  // Checked first because npos is the largest offset: with no end message, every comparison below
  // it would pass for any line found.
  ASSERT_NE(ended, std::string::npos);
  for (TProbeEvent* probe : waiting) {
    EXPECT_LT(Log.Find(Message(str_EventExecuted, {kGroup, probe->Name})), ended) << probe->Name;
  }
  EXPECT_LT(Log.Find(Message(str_GroupThreadStarted, {kGroup})), ended);
}

// A thread that missed the exit semaphore would wait a minute; it must end at once.
TEST_F(GroupThreadTest, TheExitWhileTheQueueIsEmptyEndsTheThreadAtOnce) {
  TGroupThread thread(kGroup);
  // With a wait of 60 s and a limit of 3 s below, only the exit semaphore can end the thread in
  // time.
  TGroupThreadTiming::SetWaitTime(thread, 60000);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  // The first report comes before the first read. The post may still arrive just ahead of the
  // wait, but the semaphore stays posted, so the wait then ends at once.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Reports.Count() >= 1; }, 5000));
  ExitSem.Post();
  ASSERT_TRUE(EndsWithin(thread, 3000));
  EXPECT_EQ(Log.Count(Message(str_GroupThreadEnded, {kGroup})), 1u);
}

TEST_F(GroupThreadTest, AWaitThatTimesOutReportsAndReadsAgain) {
  TEventList events;
  auto* probe = sched_test::AddEvent<TProbeEvent>(events, Journal, "LATE", evNone, kGroup);
  TGroupThread thread(kGroup);
  TGroupThreadTiming::SetWaitTime(thread, 20);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  // Each pass writes one report before it reads, so four reports mean that three waits have ended
  // without a request.
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Reports.Count() >= 4; }, 5000));
  SubmitRequest(*probe);
  EXPECT_TRUE(testing_support::WaitUntil([&] { return Journal.Count("run LATE") == 1; }, 5000));
  ExitSem.Post();
  ASSERT_TRUE(EndsWithin(thread, 3000));
}

TEST_F(GroupThreadTest, ARequestCarriesTheEventItsGroupAndItsPriority) {
  TEventList events;
  auto* probe = sched_test::AddEvent<TProbeEvent>(events, Journal, "CARRIED", evNone, 3, 7);
  // Never resumed, so the request stays in the queue for the test to read.
  TGroupThread thread(3);
  SubmitRequest(*probe);
  const std::vector<sched_test::TRequest> requests = sched_test::TakeRequests(3);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].requestWord, 3u);
  EXPECT_EQ(requests[0].length, 4u);
  EXPECT_EQ(requests[0].data, static_cast<void*>(probe));
  EXPECT_EQ(requests[0].priority, 7);
}

class GroupThreadNames : public TSchedFixture, public testing::WithParamInterface<unsigned> {};

// Only a group with a thread has a queue and semaphores; they go with the thread.
TEST_P(GroupThreadNames, TheGroupsObjectsLiveAsLongAsItsThread) {
  const unsigned group = GetParam();
  const std::string number = std::to_string(group);
  const std::string queueName = std::string("\\queues\\Tarvonel\\query.") + number;
  const std::string readyName = std::string("\\sem32\\Tarvonel\\Queue\\Ready.") + number;
  const std::string muxName = std::string("\\sem32\\Tarvonel\\Queue\\Ready.") + "mux." + number;
  EXPECT_EQ(TarvonelQuery[group], nullptr);
  {
    // The block bounds the thread's life: the table entry and the named objects are looked at
    // inside it and again after it.
    TGroupThread thread(group);
    EXPECT_NE(TarvonelQuery[group], nullptr);
    for (unsigned other = 0; other < TarvonelQuery.size(); ++other) {
      if (other == group) continue;
      EXPECT_EQ(TarvonelQuery[other], nullptr) << other;
    }
    // These three handles are declared after the thread and so are destroyed before it; none of
    // them outlives the objects' owner.
    TQueue queue;
    EXPECT_EQ(queue.Open(queueName), os2::NO_ERROR);
    TEventSem ready;
    EXPECT_EQ(ready.Open(readyName), os2::NO_ERROR);
    TMuxWaitSem mux;
    EXPECT_EQ(mux.Open(muxName), os2::NO_ERROR);
  }
  EXPECT_EQ(TarvonelQuery[group], nullptr);
  TQueue queue;
  EXPECT_NE(queue.Open(queueName), os2::NO_ERROR);
  TEventSem ready;
  EXPECT_NE(ready.Open(readyName), os2::NO_ERROR);
}

// 0 and 255 are the first and last entries of the table, and 255 is also the largest number Group
// can hold.
INSTANTIATE_TEST_SUITE_P(Table, GroupThreadNames, testing::Values(0u, 37u, 255u));

TEST_F(GroupThreadTest, ARequestForAGroupWithoutThreadIsDropped) {
  TEventList events;
  auto* probe = sched_test::AddEvent<TProbeEvent>(events, Journal, "NOWHERE", evNone, 9);
  TGroupThread other(8);
  SubmitRequest(*probe);
  // The queue of group 8 is there to show that the request was dropped and not put into another
  // group's queue.
  EXPECT_TRUE(sched_test::TakeRequests(8).empty());
  EXPECT_EQ(TarvonelQuery[9], nullptr);
}

// A loop whose wait cannot work must still pause between passes: a spinning thread would
// write thousands of reports in the time the test watches.
void ExpectFewReports(sched_test::TReportCounter& reports) {
  // A failed ASSERT leaves only this helper; the calling test goes on to post the exit, so its
  // thread can still end.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return reports.Count() >= 1; }, 5000));
  os2::DosSleep(300);
  // A thread pausing 100 ms per pass writes about four reports by now, one pausing 5 s only one or
  // two; 20 leaves room for a slow machine.
  EXPECT_LE(reports.Count(), 20u);
}

TEST_F(GroupThreadTest, AGroupWhoseMuxwaitCouldNotBeCreatedDoesNotSpin) {
  TEventSem squatter;  // takes the muxwait's name
  ASSERT_EQ(squatter.Create(std::string("\\sem32\\Tarvonel\\Queue\\Ready.") + "mux." + std::to_string(kGroup), 0,
                            false),
            os2::NO_ERROR);
  // ReadyMux cannot be created here, so every wait on it fails and the pace rests on
  // PauseAfterFailedWait.
  TGroupThread thread(kGroup);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ExpectFewReports(Reports);
  ExitSem.Post();
  // The limit is shorter than the 5 s WaitTime, so the pause itself has to end when the exit is
  // posted.
  EXPECT_TRUE(EndsWithin(thread, 3000));
}

TEST_F(GroupThreadTest, AReadySemaphorePostedByAnotherDoesNotMakeTheThreadSpin) {
  TGroupThread thread(kGroup);
  TEventSem ready;
  ASSERT_EQ(ready.Open(std::string("\\sem32\\Tarvonel\\Queue\\Ready.") + std::to_string(kGroup)), os2::NO_ERROR);
  // The post has no queue element behind it. The first wait returns at once and resets the
  // semaphore, the second lasts its full time: two reports. Without that reset every wait would
  // return at once.
  ready.Post();
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ExpectFewReports(Reports);
  ExitSem.Post();
  EXPECT_TRUE(EndsWithin(thread, 3000));
}

// The exit semaphore does not exist yet when the thread is built: the thread must not
// spin, and must see the semaphore once it is created and posted.
TEST(GroupThreadAlone, AnExitSemaphoreThatCouldNotBeOpenedIsFoundLater) {
  // TSchedFixture would create the exit semaphore, so this test sets up the log and the report
  // counter by itself.
  thread_test::TLogCapture log;
  sched_test::TReportCounter reports;
  TGroupThread thread(kGroup);
  // WatchExit tries to open the semaphore once per pass, so a short wait lets the thread find it
  // soon after it is created.
  TGroupThreadTiming::SetWaitTime(thread, 100);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ExpectFewReports(reports);
  TEventSem exitSem;
  ASSERT_EQ(exitSem.Create(kDaemonExitSemName, 0, false), os2::NO_ERROR);
  // The post may come before the thread has added the semaphore to ReadyMux; it stays posted, so
  // the next wait still sees it.
  exitSem.Post();
  EXPECT_TRUE(EndsWithin(thread, 5000));
}

}  // namespace
