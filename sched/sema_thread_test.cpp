// The semaphore watcher: its list and muxwait, one request per wake-up however many
// posts came, the member positions, the loop around the exit semaphore, and no spinning.

#include "sched/sema_thread.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "events/event_list.h"
#include "sched/group_thread.h"
#include "sched/sched_test_support.h"

namespace {

using sched_test::AddEvent;
using sched_test::TProbeEvent;
using sched_test::TProbeSemaEvent;
using thread_test::EndsWithin;
using thread_test::Message;

// The tests run TSemaThread in two ways: some call Pass on the test's own thread, so that each
// wait can be checked by itself, and others Resume the thread and wait with a time limit for its
// effects. Events are added before the watcher is built, because its constructor fills the list
// and the muxwait once. A post travels through Pass to the event's Check, which leaves "check
// NAME" in Journal, and on to a request of kGroup, which TakeRequests collects. Posting ExitSem
// ends a running watcher.
constexpr unsigned kGroup = 1;  // the group of every TProbeSemaEvent

// AddSema and Post both build the name here, so an event's name is enough to reach its semaphore:
// "S0" gives \sem32\probe\S0.
std::string SemName(const std::string& event) { return "\\sem32\\probe\\" + event; }

class SemaThreadTest : public sched_test::TSchedFixture {
 protected:
  TProbeSemaEvent* AddSema(const std::string& name) {
    return AddEvent<TProbeSemaEvent>(Events, Journal, name, SemName(name));
  }
  // Opens the semaphore by name through a handle of its own, as another process would, instead of
  // using event->Sem. A failed ASSERT_EQ leaves only this helper, not the calling test.
  void Post(const std::string& name, int times) {
    TEventSem sem;
    ASSERT_EQ(sem.Open(SemName(name)), os2::NO_ERROR);
    for (int i = 0; i < times; ++i) sem.Post();
  }

  TEventList Events;
  // No test here resumes this thread; the tests collect the requests of kGroup themselves.
  // Declared after Events, it is destroyed before them.
  TGroupThread Group{kGroup};
};

TEST_F(SemaThreadTest, KeepsTheSemaphoreEventsInListOrder) {
  AddSema("S0");
  AddEvent<TProbeEvent>(Events, Journal, "FLAG", evFlag, kGroup);
  AddSema("S1");
  AddEvent<TProbeEvent>(Events, Journal, "NONE", evNone, kGroup);
  // Only the text added from here on is searched, so lines from earlier set-up cannot match.
  const std::size_t before = Log.Text().size();
  TSemaThread thread(Events);
  // FLAG and NONE are left out, so S1, third in Events, becomes position 1 in Shadows.
  ASSERT_EQ(thread.Shadows.Count(), 2u);
  EXPECT_EQ(thread.Shadows.At(0)->Name, "S0");
  EXPECT_EQ(thread.Shadows.At(1)->Name, "S1");
  const std::string text = Log.Text().substr(before);
  std::size_t at = 0;
  for (const std::string& line :
       {Message(str_InitializingSemaList), Message(str_ShadowInSemaListCreated, {"S0"}),
        Message(str_ShadowInSemaListCreated, {"S1"}), Message(str_SemaListInitialized)}) {
    // Each search starts where the previous line was found, so a line that is missing or out of
    // order gives npos.
    at = text.find(line, at);
    ASSERT_NE(at, std::string::npos) << line;
  }
  TMuxWaitSem allSem;
  EXPECT_EQ(allSem.Open("\\sem32\\Tarvonel\\SemEvent\\AllSem"), os2::NO_ERROR);
}

TEST_F(SemaThreadTest, ThreePostsBeforeTheWakeUpGiveOneRequest) {
  TProbeSemaEvent* event = AddSema("THRICE");
  TSemaThread thread(Events);
  // The count is 3 before the first wait; that one wait returns once, and Check brings the count
  // back to 0.
  Post("THRICE", 3);
  EXPECT_FALSE(thread.Pass());
  EXPECT_EQ(Journal.All(), (std::vector<std::string>{"check THRICE"}));
  const std::vector<sched_test::TRequest> requests = sched_test::TakeRequests(kGroup);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].data, static_cast<void*>(event));
  EXPECT_EQ(event->Sem.Query(), 0u) << "Check resets the semaphore";
  ExitSem.Post();
  // The exit semaphore's user value ends Pass before any event is looked up, so the journal keeps
  // its single entry.
  EXPECT_TRUE(thread.Pass());
  EXPECT_EQ(Journal.All().size(), 1u);
}

// Each member's user value is its position, so a post reaches its own event.
TEST_F(SemaThreadTest, APostSubmitsTheEventOfThatSemaphore) {
  // A braced list is evaluated from left to right, so events[i] is the event at position i.
  std::vector<TProbeSemaEvent*> events{AddSema("P0"), AddSema("P1"), AddSema("P2")};
  TSemaThread thread(Events);
  // The order differs from the list's, so a watcher that merely walked its list would submit the
  // wrong event.
  for (int position : {2, 0, 1}) {
    Post("P" + std::to_string(position), 1);
    EXPECT_FALSE(thread.Pass());
    const std::vector<sched_test::TRequest> requests = sched_test::TakeRequests(kGroup);
    ASSERT_EQ(requests.size(), 1u) << position;
    EXPECT_EQ(requests[0].data, static_cast<void*>(events[position])) << position;
  }
  EXPECT_EQ(Journal.All(), (std::vector<std::string>{"check P2", "check P0", "check P1"}));
}

// More events than one vectored futex wait takes: the running watcher still wakes at each
// post and submits the event of that semaphore, once.
TEST_F(SemaThreadTest, WithHundredsOfEventsEachPostReachesItsOwnEvent) {
  constexpr int kEvents = 400;
  std::vector<TProbeSemaEvent*> events;
  for (int i = 0; i < kEvents; ++i) events.push_back(AddSema("M" + std::to_string(i)));
  TSemaThread thread(Events);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  std::size_t checks = 0;
  // The positions are the last (399), the first, and two neighbours in the middle.
  for (const int position : {kEvents - 1, 0, 200, 201}) {
    Post("M" + std::to_string(position), 1);
    ++checks;
    std::vector<sched_test::TRequest> requests;
    ASSERT_TRUE(testing_support::WaitUntil(
        [&] {
          // TakeRequests removes what it returns, so the requests are gathered across the polls;
          // otherwise a later poll would lose them.
          for (const sched_test::TRequest& request : sched_test::TakeRequests(kGroup)) requests.push_back(request);
          return !requests.empty();
        },
        5000))
        << position;
    // Pass calls Check before it submits, so the journal entry is already there once the request
    // has arrived.
    EXPECT_EQ(Journal.All().size(), checks);
    EXPECT_EQ(Journal.All().back(), "check M" + std::to_string(position));
    ASSERT_EQ(requests.size(), 1u) << position;
    EXPECT_EQ(requests[0].data, static_cast<void*>(events[position])) << position;
  }
  ExitSem.Post();
  EXPECT_TRUE(EndsWithin(thread, 3000));
  EXPECT_EQ(Journal.All().size(), checks);
}

TEST_F(SemaThreadTest, RunsUntilTheExitSemaphoreIsPosted) {
  AddSema("LIVE");
  TSemaThread thread(Events);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  // The report is made at the start of Pass, so one report shows that the loop is running before
  // the post.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Reports.Count() >= 1; }, 5000));
  Post("LIVE", 1);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Journal.Count("check LIVE") == 1; }, 5000));
  ExitSem.Post();
  // The limit is shorter than the 5 s wait of a pass, so the exit post itself has to wake the
  // thread.
  ASSERT_TRUE(EndsWithin(thread, 3000));
  EXPECT_EQ(sched_test::TakeRequests(kGroup).size(), 1u);
  const std::size_t started = Log.Find(Message(str_SemaThreadStarted));
  ASSERT_NE(started, std::string::npos);
  EXPECT_LT(started, Log.Find(Message(str_SemaThreadEnded)));
}

TEST_F(SemaThreadTest, WithoutSemaphoreEventsItStartsAndEndsAtOnce) {
  AddEvent<TProbeEvent>(Events, Journal, "FLAG", evFlag, kGroup);
  const std::size_t before = Log.Text().size();
  TSemaThread thread(Events);
  const std::string text = Log.Text().substr(before);
  EXPECT_NE(text.find(Message(str_InitializingSemaList)), std::string::npos);
  EXPECT_EQ(text.find(Message(str_ShadowInSemaListCreated, {"FLAG"})), std::string::npos);
  // ExitSem is not posted in this test: the thread ends because Execute skips its loop when
  // Shadows is empty.
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(EndsWithin(thread, 3000));
  EXPECT_EQ(Log.Count(Message(str_SemaThreadStarted)), 1u);
  EXPECT_EQ(Log.Count(Message(str_SemaThreadEnded)), 1u);
  // ReportAlive is called from Pass alone, so no report means that no pass was made.
  EXPECT_EQ(Reports.Count(), 0u);
}

// A muxwait that could not be created fails every wait at once; the thread must pause
// on the exit semaphore instead, and end when it is posted.
TEST_F(SemaThreadTest, AMuxwaitThatCouldNotBeCreatedDoesNotSpin) {
  AddSema("UNWATCHED");
  TEventSem squatter;  // takes the muxwait's name
  ASSERT_EQ(squatter.Create("\\sem32\\Tarvonel\\SemEvent\\AllSem", 0, false), os2::NO_ERROR);
  TSemaThread thread(Events);
  ASSERT_EQ(thread.Resume(), os2::NO_ERROR);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Reports.Count() >= 1; }, 5000));
  os2::DosSleep(300);
  // Each pass reports once before it waits, so this counts passes; a loop without a pause would go
  // far beyond 20 in 300 ms.
  EXPECT_LE(Reports.Count(), 20u);
  ExitSem.Post();
  EXPECT_TRUE(EndsWithin(thread, 3000));
}

}  // namespace
