// A post happens-before the wait that it ends: what the posting thread wrote before its
// post is seen by the waiter once its wait returns, with no lock of the callers' own. The
// data is plain memory, so that the thread sanitizer's build reports any post that does
// not order it; every build checks the value. One case per way a wait can end on a post:
// an event wait, and muxwaits of a few and of many members in every way of sleeping, the
// post found set or (after a reset that followed it) only seen as a change of the word.
// The waiter is woken while the poster, which shares its processor at the lowest
// priority, is still inside its post.

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/os2.h"
#include "platform/sem_testing.h"
#include "tests/support/process.h"
#include "tests/support/thread_wait.h"

using namespace os2;

namespace {

constexpr ULONG kWaitMs = 60000;
constexpr int kRounds = 100;

struct Case {
  const char* name;
  std::size_t members;  // 0: a wait on the event itself
  ULONG way;            // muxwait attribute bits besides DCMW_WAIT_ANY
  bool resetAfterPost;  // the poster resets at once, so that the wait may see only a change
};

class PostOrdersWhatCameBefore : public testing::TestWithParam<Case> {};

// Binds the calling thread to one processor.
void OnCpu(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  pthread_setaffinity_np(pthread_self(), sizeof(set), &set);
}

TEST_P(PostOrdersWhatCameBefore, TheWaiterSeesWhatThePosterWrote) {
  const Case& c = GetParam();
  std::vector<HEV> events(c.members == 0 ? 1 : c.members, 0);
  std::vector<SEMRECORD> records;
  for (std::size_t i = 0; i < events.size(); ++i) {
    ASSERT_EQ(DosCreateEventSem(nullptr, &events[i], 0, 0), NO_ERROR);
    records.push_back({events[i], static_cast<ULONG>(i)});
  }
  HMUX mux = 0;
  if (c.members > 0) {
    ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &mux, static_cast<ULONG>(records.size()), records.data(),
                                  DCMW_WAIT_ANY | c.way),
              NO_ERROR);
  }
  const HEV posted = events.back();
  const int cpu = sched_getcpu();
  std::vector<int> payload(4, 0);  // plain memory, written by the poster only
  for (int round = 1; round <= kRounds; ++round) {
    std::vector<int> seen;
    APIRET rc = ERROR_INVALID_FUNCTION;
    std::atomic<pid_t> tid{0};
    std::thread waiter([&] {
      OnCpu(cpu);
      tid = testing_support::CurrentThreadId();
      ULONG user = 0;
      rc = mux == 0 ? DosWaitEventSem(posted, kWaitMs) : DosWaitMuxWaitSem(mux, kWaitMs, &user);
      seen = payload;
    });
    // A wait that begins after a post and its reset would never end, so the waiter falls
    // asleep first.
    EXPECT_TRUE(testing_support::WaitUntil([&] { return tid != 0 && testing_support::SleepsOnSharedFutex(tid); }, 10000));
    // The poster shares the waiter's processor at the lowest priority: the waiter, once
    // woken, runs at once, before the poster has done more than the wake-up itself.
    APIRET posting = ERROR_INVALID_FUNCTION;
    APIRET resetting = NO_ERROR;
    std::thread poster([&] {
      OnCpu(cpu);
      const sched_param lowest{};
      pthread_setschedparam(pthread_self(), SCHED_IDLE, &lowest);
      for (int& value : payload) value = round;
      posting = DosPostEventSem(posted);
      ULONG count = 0;
      if (c.resetAfterPost) resetting = DosResetEventSem(posted, &count);
    });
    poster.join();
    waiter.join();
    ASSERT_EQ(posting, NO_ERROR) << "round " << round;
    ASSERT_EQ(resetting, NO_ERROR) << "round " << round;
    ASSERT_EQ(rc, NO_ERROR) << "round " << round;
    ASSERT_EQ(seen, std::vector<int>(4, round)) << "round " << round;
    ULONG count = 0;
    if (!c.resetAfterPost) {
      ASSERT_EQ(DosResetEventSem(posted, &count), NO_ERROR);
    }
  }
  if (mux != 0) {
    EXPECT_EQ(DosCloseMuxWaitSem(mux), NO_ERROR);
  }
  for (const HEV hev : events) EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
  EXPECT_EQ(sem_testing::CheckNamedObjectTable(), "");
}

const Case kCases[] = {
    {"EventWait", 0, 0, false},
    {"EventWaitPostAndReset", 0, 0, true},
    {"FewMembersFutexWaitvWhereThere", 3, 0, false},
    {"FewMembersFutexWaitvWhereTherePostAndReset", 3, 0, true},
    {"FewMembersNoFutexWaitv", 3, DCMW_NO_FUTEX_WAITV, false},
    {"FewMembersNoFutexWaitvPostAndReset", 3, DCMW_NO_FUTEX_WAITV, true},
    {"ManyMembersFutexWaitvWhereThere", 300, 0, false},
    {"ManyMembersFutexWaitvWhereTherePostAndReset", 300, 0, true},
    {"ManyMembersNoFutexWaitv", 300, DCMW_NO_FUTEX_WAITV, false},
    {"ManyMembersNoFutexWaitvPostAndReset", 300, DCMW_NO_FUTEX_WAITV, true},
};

INSTANTIATE_TEST_SUITE_P(Waits, PostOrdersWhatCameBefore, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
