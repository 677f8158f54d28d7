// Many threads of one process posting, resetting and waiting on shared semaphores at once
// (the build with ThreadSanitizer runs this too): a token ring that a lost wake-up would
// stop, noise on events, mutexes and muxwaits around it, and the table's invariants after.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/os2.h"
#include "platform/sem_testing.h"

using namespace os2;

namespace {

// Four ring threads pass one token round through named events while four noise threads make random
// calls on shared unnamed events, one mutex and a muxwait of their own. Each ring thread waits on
// its event, resets it and posts its neighbour's, so a lost wake-up shows as a time-out. The noise
// goes on until the ring threads are joined. Failures are counted in atomics and checked on the
// main thread, and the table is checked both before and after the last handles are closed.
constexpr int kRing = 4;
constexpr int kRounds = 3000;
constexpr int kNoiseThreads = 4;

TEST(SemaphoreStress, ThreadsLoseNoWakeUpAndLeaveTheTableWhole) {
  std::vector<HEV> ring(kRing, 0);
  for (int i = 0; i < kRing; ++i) {
    ASSERT_EQ(DosCreateEventSem(("\\SEM32\\STRESS\\T\\RING" + std::to_string(i)).c_str(), &ring[i], 0, 0), NO_ERROR);
  }
  HEV noise[3] = {};
  for (HEV& hev : noise) ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, 0), NO_ERROR);
  HMTX guard = 0;
  ASSERT_EQ(DosCreateMutexSem("\\SEM32\\STRESS\\T\\GUARD", &guard, 0, 0), NO_ERROR);
  // Changed only by a holder of the mutex semaphore `guard`: the exclusion under test,
  // which the lock analysis does not know of.
  long guarded = 0;
  std::atomic<int> inside{0}, lost{0}, bad{0};
  std::atomic<bool> ringDone{false};

  std::vector<std::thread> threads;
  for (int i = 0; i < kRing; ++i) {
    threads.emplace_back([&, i] {
      HEV own = 0, next = 0;  // each thread uses handles of its own
      DosOpenEventSem(("\\SEM32\\STRESS\\T\\RING" + std::to_string(i)).c_str(), &own);
      DosOpenEventSem(("\\SEM32\\STRESS\\T\\RING" + std::to_string((i + 1) % kRing)).c_str(), &next);
      for (int round = 0; round < kRounds; ++round) {
        if (DosWaitEventSem(own, 10000) != NO_ERROR) {
          ++lost;
          break;
        }
        ULONG count = 0;
        DosResetEventSem(own, &count);
        DosPostEventSem(next);
      }
      DosCloseEventSem(own);
      DosCloseEventSem(next);
    });
  }
  for (int t = 0; t < kNoiseThreads; ++t) {
    threads.emplace_back([&, t] {
      std::mt19937 random(t);
      const SEMRECORD records[] = {{noise[0], 0}, {noise[1], 1}, {noise[2], 2}};
      HMUX mux = 0;
      DosCreateMuxWaitSem(nullptr, &mux, 3, records, DCMW_WAIT_ANY);
      while (!ringDone.load()) {
        ULONG value = 0;
        APIRET rc = NO_ERROR;
        switch (random() % 6) {
          case 0: rc = DosPostEventSem(noise[random() % 3]); break;
          case 1: rc = DosResetEventSem(noise[random() % 3], &value); break;
          case 2: rc = DosWaitEventSem(noise[random() % 3], random() % 2); break;
          case 3: rc = DosWaitMuxWaitSem(mux, random() % 2, &value); break;
          case 4: {
            rc = DosRequestMutexSem(guard, 100);
            if (rc == NO_ERROR) {
              if (inside.fetch_add(1) != 0) ++bad;  // two owners at once
              ++guarded;
              inside.fetch_sub(1);
              rc = DosReleaseMutexSem(guard);
            }
            break;
          }
          default: {
            HEV own = 0;
            const std::string name = "\\SEM32\\STRESS\\T\\OWN" + std::to_string(t);
            rc = DosCreateEventSem(name.c_str(), &own, 0, 0);
            if (rc == NO_ERROR) rc = DosCloseEventSem(own);
          }
        }
        const bool fine = rc == NO_ERROR || rc == ERROR_ALREADY_POSTED || rc == ERROR_ALREADY_RESET ||
                          rc == ERROR_TIMEOUT || rc == ERROR_TOO_MANY_POSTS;
        if (!fine) ++bad;
      }
      DosCloseMuxWaitSem(mux);
    });
  }
  ASSERT_EQ(DosPostEventSem(ring[0]), NO_ERROR);
  for (int i = 0; i < kRing; ++i) threads[i].join();
  ringDone = true;
  for (std::size_t i = kRing; i < threads.size(); ++i) threads[i].join();

  EXPECT_EQ(lost.load(), 0);
  EXPECT_EQ(bad.load(), 0);
  EXPECT_EQ(DosRequestMutexSem(guard, 0), NO_ERROR);
  EXPECT_GT(guarded, 0);
  EXPECT_EQ(DosReleaseMutexSem(guard), NO_ERROR);
  EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), "");
  for (const HEV hev : ring) DosCloseEventSem(hev);
  for (const HEV hev : noise) DosCloseEventSem(hev);
  DosCloseMutexSem(guard);
  EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), "");
}

}  // namespace
