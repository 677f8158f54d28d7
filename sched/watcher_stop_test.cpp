// What a reload asks of the threads: each watcher stops at once without the daemon's exit
// while the group threads go on, a mark behind the queued requests passes a group only
// after their runs, and the watchdog forgets a thread that ended.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/settings.h"
#include "base/watch_mode.h"
#include "events/event_list.h"
#include "sched/flag_thread.h"
#include "sched/group_queues.h"
#include "sched/group_thread.h"
#include "sched/rexx_evaluate_thread.h"
#include "sched/sched_test_support.h"
#include "sched/sema_thread.h"
#include "sched/time_thread.h"
#include "sched/watchdog.h"

namespace {

using sched_test::AddEvent;
using sched_test::TProbeEvent;
using thread_test::EndsWithin;
using thread_test::HasEnded;

// Starts real watcher and group threads on probe events that write to a journal, and checks what
// ends them. A watcher ends through its own Stop while ExitSem stays unposted; a group thread runs
// on until the test posts ExitSem, so a test that starts a group posts it last and waits for the
// thread to end. Progress is seen through journal, report and mark counts with a time limit, not
// through fixed sleeps. The watchdog test resumes no thread and calls Pass itself.
constexpr unsigned kGroup = 1;

// Answers -1 for every name and drops what it is given to save, so the time watcher's case leaves
// no record behind for another test.
class TNoStore final : public TLastRunStore {
 public:
  std::int32_t GetLastRun(std::string_view) override { return -1; }
  void SaveLastRun(std::string_view, std::int32_t) override {}
};
TNoStore NoStore;

struct TStopCase {
  const char* name;
  std::int32_t type;
  TWatchMode watch;
  // A factory and not a ready watcher, because the event list it is built from exists only inside
  // the test body.
  std::function<std::unique_ptr<TListThread>(TEventList&)> make;
};

// GoogleTest finds this by the argument's type; without it a failed case would show its parameter
// as raw bytes.
void PrintTo(const TStopCase& stopCase, std::ostream* out) { *out << stopCase.name; }

class WatcherStop : public sched_test::TSchedFixture, public testing::WithParamInterface<TStopCase> {
 protected:
  // WatchMode is a global that each case sets, so it is put back here, or the polling case would
  // change the tests that run after it in this process.
  ~WatcherStop() override { WatchMode = TWatchMode::Inotify; }
};

// The watcher sleeps for its 5 s between passes when it is stopped.
TEST_P(WatcherStop, EndsItsSleepWithoutAnotherPassAndWithoutTheExit) {
  // Set before the watcher is made and resumed, so that its thread cannot begin in the mode of
  // another case.
  WatchMode = GetParam().watch;
  TEventList events;
  AddEvent<TProbeEvent>(events, Journal, "A", GetParam().type, kGroup);
  TGroupThread group(kGroup);
  std::unique_ptr<TListThread> watcher = GetParam().make(events);
  ASSERT_EQ(group.Resume(), os2::NO_ERROR);
  ASSERT_EQ(watcher->Resume(), os2::NO_ERROR);
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Journal.Count("check A") == 1; }, 5000));
  watcher->Stop();
  // The limit is shorter than the 5 s sleep, which began about when the check was journalled: a
  // watcher that slept to the end before it noticed the stop would fail here.
  EXPECT_TRUE(EndsWithin(*watcher, 3000));
  EXPECT_EQ(Journal.Count("check A"), 1u);
  EXPECT_EQ(ExitSem.Query(), 0u);
  EXPECT_FALSE(HasEnded(group));
  // Posted only after the group was seen alive, since this is what ends it.
  ExitSem.Post();
  EXPECT_TRUE(EndsWithin(group, 5000));
}

// The flag watcher runs in both watch modes, the others in one. The names become part of the test
// names, so they must differ and hold no spaces or punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, WatcherStop,
    testing::Values(
        TStopCase{"FlagWithTheFolderWatch", evFlag, TWatchMode::Inotify,
                  [](TEventList& events) { return std::make_unique<TFlagThread>(events); }},
        TStopCase{"FlagPolling", evFlag, TWatchMode::Poll,
                  [](TEventList& events) { return std::make_unique<TFlagThread>(events); }},
        TStopCase{"Time", evTime, TWatchMode::Inotify,
                  [](TEventList& events) { return std::make_unique<TTimeThread>(events, NoStore); }},
        TStopCase{"RexxEvaluate", evEvaluate, TWatchMode::Inotify,
                  [](TEventList& events) { return std::make_unique<TRexxEvaluateThread>(events); }}),
    [](const testing::TestParamInfo<TStopCase>& info) { return std::string(info.param.name); });

class ReloadThreads : public sched_test::TSchedFixture {};

TEST_F(ReloadThreads, TheSemaphoreWatcherStopsWithoutTheExitAndItsPostsStay) {
  TEventList events;
  auto* event = AddEvent<sched_test::TProbeSemaEvent>(events, Journal, "S", "\\sem32\\probe\\stop\\S");
  TSemaThread watcher(events);
  ASSERT_EQ(watcher.Resume(), os2::NO_ERROR);
  // A first report shows that the thread is running, so the stop below reaches a watcher at work
  // and not one still starting.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Reports.Count() >= 1; }, 5000));
  watcher.Stop();
  EXPECT_TRUE(EndsWithin(watcher, 3000));
  EXPECT_EQ(ExitSem.Query(), 0u);
  // A post after the stop waits for the next watcher.
  ASSERT_EQ(event->Sem.Post(), os2::NO_ERROR);
  EXPECT_EQ(Journal.Count("check S"), 0u);
  // The thread has ended, so nothing can change these values any more: no check ran, and the one
  // post is still counted.
  EXPECT_EQ(event->Sem.Query(), 1u);
}

TEST_F(ReloadThreads, AMarkPassesAGroupOnlyOnceTheRunsQueuedBeforeItHaveEnded) {
  TEventList events;
  auto* busy = AddEvent<TProbeEvent>(events, Journal, "BUSY", evNone, kGroup, 0);
  auto* queued = AddEvent<TProbeEvent>(events, Journal, "QUEUED", evNone, kGroup, 0);
  auto* later = AddEvent<TProbeEvent>(events, Journal, "LATER", evNone, kGroup, 15);
  // Keeps the run of BUSY from ending until Release, so the group takes nothing else off its queue
  // while the test fills it.
  busy->Hold();
  TGroupThread group(kGroup);
  ASSERT_EQ(group.Resume(), os2::NO_ERROR);
  SubmitRequest(*busy);
  // BUSY must have left the queue first; otherwise LATER, with priority 15 against 0, could run
  // before it.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return Journal.Count("run BUSY") == 1; }, 5000));
  SubmitRequest(*queued);
  TQueueMark mark;
  ASSERT_TRUE(SubmitMark(kGroup, mark));
  // No thread serves group 2, so the mark is refused there and Left counts group 1 alone, which is
  // the 1 expected below.
  EXPECT_FALSE(SubmitMark(kGroup + 1, mark));
  // A request of a higher priority written after the mark runs before it: it is of the
  // new events.
  SubmitRequest(*later);
  EXPECT_EQ(mark.Left.load(), 1);
  busy->Release();
  // After the release the order is LATER, QUEUED, mark. Once Left is 0 both runs are over, so the
  // counts below need no waiting of their own.
  ASSERT_TRUE(testing_support::WaitUntil([&] { return mark.Left.load() == 0; }, 5000));
  EXPECT_EQ(Journal.Count("run QUEUED"), 1u);
  EXPECT_EQ(Log.Count(thread_test::Message(str_EventExecuted, {kGroup, "QUEUED"})), 1u);
  EXPECT_EQ(Journal.Count("run LATER"), 1u);
  EXPECT_FALSE(HasEnded(group));
  ExitSem.Post();
  EXPECT_TRUE(EndsWithin(group, 5000));
}

TEST_F(ReloadThreads, TheWatchdogForgetsAThreadThatEnded) {
  const std::int32_t maxIdle = MaxThreadIdleTime;
  // With a limit of 0 a silent thread is late without the test having to wait. The setting is a
  // global, so the old value is put back at the end.
  MaxThreadIdleTime = 0;
  TTestThread watchdog;
  ReportAlive(7);
  ReportAlive(8);
  watchdog.Pass();
  // Comes after a pass made while thread 7 was still reported, so the test covers dropping a
  // thread and not just ignoring an unknown one.
  ReportEnded(7);
  watchdog.Pass();
  watchdog.Pass();
  EXPECT_EQ(watchdog.LastSeen[7], 0);
  // The other, silent as long, is late at each pass.
  EXPECT_EQ(watchdog.ReportCount(), 2u);
  MaxThreadIdleTime = maxIdle;
}

}  // namespace
