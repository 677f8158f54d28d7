// The platform's threads: ordinals, suspended start, waiting, the honest kill.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <set>
#include <thread>
#include <vector>

#include "platform/os2.h"
#include "platform/thread_annotations.h"

using namespace os2;

namespace {

// DosCreateThread raises this to its floor, so the threads below get at least 8 MiB and not 20
// KiB.
constexpr ULONG DaemonStack = 20480;
// Repeats ERROR_THREAD_NOT_TERMINATED, which threads.cpp keeps in its unnamed namespace; the two
// values must change together.
constexpr APIRET ThreadStillRuns = 294;

// A gate that threads wait at until the test opens it.
class Gate {
 public:
  void Open() {
    TLock guard(Lock);
    Opened = true;
    Changed.notify_all();
  }
  void Pass() {
    TLock guard(Lock);
    while (!Opened) guard.Wait(Changed);
  }

 private:
  TMutex Lock;
  std::condition_variable Changed;
  bool Opened GUARDED_BY(Lock) = false;
};

// The thread gets a bare pointer to its probe, so a test must wait for the thread's end before the
// probe leaves scope. The fields are atomic because tests read them while the body may still run.
struct Probe {
  std::atomic<bool> ran{false};
  std::atomic<TID> seenOrdinal{0};
  Gate* hold = nullptr;  // when set, the body waits here before it ends
};

void RecordAndHold(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  // Stored before ran, so whoever sees ran true also finds the ordinal.
  probe->seenOrdinal = DosCurrentThreadId();
  probe->ran = true;
  if (probe->hold != nullptr) probe->hold->Pass();
}

// The ordinal is taken at creation, before the body runs, so a suspended thread serves as a plain
// holder of one ordinal.
TID StartSuspended(Probe* probe) {
  TID tid = 0;
  EXPECT_EQ(DosCreateThread(&tid, &RecordAndHold, probe, CREATE_SUSPENDED, DaemonStack), NO_ERROR);
  return tid;
}

// The killed thread wakes, skips its function and gives its ordinal back before the wait returns.
// The kill must come first: a wait on a thread that stays suspended would never end.
void EndUnrun(TID tid) {
  ASSERT_EQ(DosKillThread(tid), NO_ERROR);
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
}

TEST(Threads, MainThreadIsOne) {
  EXPECT_EQ(DosCurrentThreadId(), 1u);
  EXPECT_EQ(DosCurrentProcessId(), static_cast<PID>(getpid()));
}

TEST(Threads, AForkChildHasItsOwnProcessId) {
  // This call also fills the cached id before the fork; without it the child would have no stale
  // value to forget.
  const PID parent = DosCurrentProcessId();
  const pid_t child = fork();
  // Leaves with _exit, so the child never goes on into the test framework; the exit code carries
  // both checks to the parent.
  if (child == 0) _exit(DosCurrentProcessId() == static_cast<PID>(getpid()) && DosCurrentThreadId() == 1u ? 0 : 1);
  ASSERT_GT(child, 0);
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(DosCurrentProcessId(), parent);
}

// With 2 and 3 free, a is 2 and b is 3. Once a has ended, c gets 2 again although b still holds 3.
TEST(Threads, OrdinalsAreTheLowestFreeAndComeBackWhenTheirThreadEnds) {
  Probe first, second, third;
  const TID a = StartSuspended(&first);
  const TID b = StartSuspended(&second);
  EXPECT_GE(a, 2u);
  EXPECT_GT(b, a);  // a was the lowest free ordinal, so the next one lies above it

  EndUnrun(a);
  const TID c = StartSuspended(&third);
  EXPECT_EQ(c, a);

  // The thread sees the ordinal its creator was given.
  EXPECT_EQ(DosResumeThread(c), NO_ERROR);
  TID wait = c;
  EXPECT_EQ(DosWaitThread(&wait, DCWW_WAIT), NO_ERROR);
  EXPECT_EQ(third.seenOrdinal.load(), c);
  // Kept suspended until here so that its ordinal stayed taken; it must end before second goes out
  // of scope.
  EndUnrun(b);
}

TEST(Threads, ForeignThreadsTakeAnOrdinalAtTheirFirstCallAndGiveItBack) {
  Probe probe;
  const TID lowest = StartSuspended(&probe);
  EndUnrun(lowest);  // lowest is now the lowest free ordinal

  TID foreignOrdinal = 0;
  TID again = 0;
  std::thread foreign([&] {
    foreignOrdinal = DosCurrentThreadId();
    // Answered from the thread's own stored ordinal; a second one taken from the table would
    // differ from lowest.
    again = DosCurrentThreadId();
  });
  // The ordinal goes back in a thread_local destructor, which has run by the time join returns.
  foreign.join();
  EXPECT_EQ(foreignOrdinal, lowest);
  EXPECT_EQ(again, lowest);

  // The ordinal was given back when the foreign thread ended.
  Probe next;
  const TID reused = StartSuspended(&next);
  EXPECT_EQ(reused, lowest);
  EndUnrun(reused);
}

TEST(Threads, LiveThreadsHaveDistinctOrdinals) {
  constexpr int Count = 32;
  Gate hold;
  // Sized once and never grown: the threads hold pointers to the elements.
  std::vector<Probe> probes(Count);
  std::vector<TID> tids;
  for (Probe& probe : probes) {
    probe.hold = &hold;
    TID tid = 0;
    ASSERT_EQ(DosCreateThread(&tid, &RecordAndHold, &probe, CREATE_READY, DaemonStack), NO_ERROR);
    tids.push_back(tid);
  }
  // Foreign threads asking at the same time must not get one of them either.
  std::vector<TID> foreignOrdinals(4);
  // These four may end one after another and so reuse a number among themselves; they are compared
  // only with the started threads.
  std::vector<std::thread> foreign;
  for (TID& ordinal : foreignOrdinals) foreign.emplace_back([&ordinal] { ordinal = DosCurrentThreadId(); });
  for (std::thread& thread : foreign) thread.join();

  // The set drops duplicates, so equal sizes mean that no two threads share an ordinal.
  std::set<TID> seen(tids.begin(), tids.end());
  EXPECT_EQ(seen.size(), tids.size());
  EXPECT_EQ(seen.count(1), 0u);
  for (TID ordinal : foreignOrdinals) EXPECT_EQ(seen.count(ordinal), 0u) << ordinal;
  // Opened only after the comparisons: until then none of the 32 threads can end and free its
  // ordinal.
  hold.Open();
  for (std::size_t i = 0; i < tids.size(); ++i) {
    TID tid = tids[i];
    EXPECT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
    EXPECT_EQ(probes[i].seenOrdinal.load(), tids[i]);
  }
}

TEST(Threads, SuspendedThreadRunsOnlyAfterResume) {
  Probe probe;
  const TID tid = StartSuspended(&probe);
  // Time for a thread that wrongly ignored the suspension to show itself; a slow machine cannot
  // make a correct one fail here.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(probe.ran);
  EXPECT_EQ(DosResumeThread(tid), NO_ERROR);
  TID wait = tid;
  EXPECT_EQ(DosWaitThread(&wait, DCWW_WAIT), NO_ERROR);
  EXPECT_TRUE(probe.ran);
}

TEST(Threads, WaitBlocksUntilTheThreadEndsAndReturnsAtOnceAfterwards) {
  Gate hold;
  Probe probe;
  probe.hold = &hold;
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, &RecordAndHold, &probe, CREATE_READY, DaemonStack), NO_ERROR);
  EXPECT_EQ(DosResumeThread(tid), NO_ERROR);  // resuming a running thread is no error
  TID wait = tid;
  // Holds even if the body has not started yet, since a thread created ready counts as running
  // from its creation.
  EXPECT_EQ(DosWaitThread(&wait, DCWW_NOWAIT), ThreadStillRuns);

  std::atomic<bool> waited{false};
  std::thread waiter([&] {
    TID id = tid;
    EXPECT_EQ(DosWaitThread(&id, DCWW_WAIT), NO_ERROR);
    waited = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(waited);
  hold.Open();
  waiter.join();
  EXPECT_TRUE(probe.ran);

  // Ended: every later wait returns at once, however it waits.
  EXPECT_EQ(DosWaitThread(&wait, DCWW_WAIT), NO_ERROR);
  // The record has left the table by now; the answer comes from the set of ended ordinals, and
  // holds until a new thread started here takes this one.
  EXPECT_EQ(DosWaitThread(&wait, DCWW_NOWAIT), NO_ERROR);
}

TEST(Threads, KillEndsOnlyANeverResumedThread) {
  Probe unrun;
  const TID never = StartSuspended(&unrun);
  EXPECT_EQ(DosKillThread(never), NO_ERROR);
  TID wait = never;
  EXPECT_EQ(DosWaitThread(&wait, DCWW_WAIT), NO_ERROR);
  EXPECT_FALSE(unrun.ran);
  EXPECT_EQ(DosResumeThread(never), ERROR_INVALID_THREADID);

  Gate hold;
  Probe running;
  running.hold = &hold;
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, &RecordAndHold, &running, CREATE_READY, DaemonStack), NO_ERROR);
  while (!running.ran) std::this_thread::yield();
  // The refusal leaves the state as it was, so the wait without blocking still finds the thread
  // running.
  EXPECT_EQ(DosKillThread(tid), ERROR_NOT_SUPPORTED);
  TID still = tid;
  EXPECT_EQ(DosWaitThread(&still, DCWW_NOWAIT), ThreadStillRuns);
  hold.Open();
  EXPECT_EQ(DosWaitThread(&still, DCWW_WAIT), NO_ERROR);
}

struct BadCall {
  const char* what;
  APIRET (*call)();
  APIRET expected;
};

TEST(Threads, CallsOnThreadsThatWereNotStartedHereFail) {
  // Far above any ordinal handed out here, since numbers are given from 2 upwards and reused.
  static constexpr TID Unknown = 4000000000u;
  const BadCall calls[] = {
      {"resume unknown", [] { return DosResumeThread(Unknown); }, ERROR_INVALID_THREADID},
      {"kill unknown", [] { return DosKillThread(Unknown); }, ERROR_INVALID_THREADID},
      {"wait unknown",
       [] {
         TID tid = Unknown;
         return DosWaitThread(&tid, DCWW_WAIT);
       },
       ERROR_INVALID_THREADID},
      {"wait for itself",
       [] {
         TID tid = DosCurrentThreadId();
         return DosWaitThread(&tid, DCWW_WAIT);
       },
       ERROR_INVALID_THREADID},
      {"wait for the main thread from the main thread",
       [] {
         // Refused as a wait for itself, before the table is asked, so even the option that does
         // not block gives the error.
         TID tid = 1;
         return DosWaitThread(&tid, DCWW_NOWAIT);
       },
       ERROR_INVALID_THREADID},
      {"create without a function",
       [] {
         TID tid = 0;
         return DosCreateThread(&tid, nullptr, nullptr, CREATE_READY, DaemonStack);
       },
       ERROR_INVALID_PARAMETER},
  };
  for (const BadCall& bad : calls) EXPECT_EQ(bad.call(), bad.expected) << bad.what;
}

// A body that uses far more stack than the 20 KiB the daemon asks for.
void DeepStack(void* argument) {
  volatile unsigned char buffer[256 * 1024];
  // One write in every 4096 bytes touches the whole 256 KiB; volatile keeps the writes from being
  // dropped. Index 4096 cast to a byte is 0, the value checked below.
  for (std::size_t i = 0; i < sizeof(buffer); i += 4096) buffer[i] = static_cast<unsigned char>(i);
  *static_cast<std::atomic<bool>*>(argument) = buffer[4096] == 0;
}

TEST(Threads, SmallRequestedStacksStillHoldWhatTheLibrariesNeed) {
  std::atomic<bool> done{false};
  TID tid = 0;
  ASSERT_EQ(DosCreateThread(&tid, &DeepStack, &done, CREATE_READY, DaemonStack), NO_ERROR);
  ASSERT_EQ(DosWaitThread(&tid, DCWW_WAIT), NO_ERROR);
  EXPECT_TRUE(done);
}

void Count(void* argument) { ++*static_cast<std::atomic<int>*>(argument); }

TEST(Threads, ThreadsNobodyWaitsForAreReclaimed) {
  // None of these threads is waited for. Once they have ended, the lowest free ordinal
  // must be the one before them again; were they not reclaimed, it would lie above them.
  constexpr int Count = 400;
  Probe probe;
  const TID lowest = StartSuspended(&probe);
  EndUnrun(lowest);
  std::atomic<int> ran{0};
  for (int i = 0; i < Count; ++i) {
    TID tid = 0;
    // The qualified name is needed because the local constant Count hides the function.
    ASSERT_EQ(DosCreateThread(&tid, &::Count, &ran, CREATE_READY, DaemonStack), NO_ERROR);
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  TID next = 0;
  // Both conditions are needed: a body adds to ran before its thread gives the ordinal back, and
  // the lowest ordinal may be free while other threads still run.
  while (std::chrono::steady_clock::now() < deadline) {
    Probe later;
    next = StartSuspended(&later);
    // Ends the thread before later, which it points to, goes out of scope.
    EndUnrun(next);
    if (ran == Count && next == lowest) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(ran.load(), Count);
  EXPECT_EQ(next, lowest);
}

}  // namespace
