// Muxwait semaphores within one process: members already posted, the exit member that
// stays posted, large member lists, adding and deleting, and mutex members. Every test
// runs once per way of sleeping that a creator can choose.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/muxwait_test_support.h"
#include "platform/os2.h"
#include "platform/sem_testing.h"
#include "tests/support/process.h"
#include "tests/support/thread_wait.h"

using namespace os2;
using testing_support::BackgroundWait;

namespace {

// The tests call the muxwait API on real event and mutex handles and check the return code
// together with the user value of the member that ended the wait. The suite's parameter supplies
// attribute bits, and WayOf combines them with the kind and number of members to choose how a wait
// sleeps, so list sizes matter here as much as the parameter. Waits with timeout 0 check the state
// at that moment, while tests of a real wake-up put the wait on a BackgroundWait thread and post
// only once it sleeps.
constexpr ULONG kExit = 0xFFFFFFFFu;

// A number of unnamed events.
class Events {
 public:
  explicit Events(std::size_t count) : Handles(count, 0) {
    for (HEV& hev : Handles) DosCreateEventSem(nullptr, &hev, 0, 0);
  }
  ~Events() {
    for (const HEV hev : Handles) DosCloseEventSem(hev);
  }
  std::vector<SEMRECORD> Records() const {
    std::vector<SEMRECORD> records;
    // The user value is the event's index, so the value a wait hands back names the event that
    // ended it.
    for (std::size_t i = 0; i < Handles.size(); ++i) records.push_back({Handles[i], static_cast<ULONG>(i)});
    return records;
  }
  HEV operator[](std::size_t i) const { return Handles[i]; }

 private:
  std::vector<HEV> Handles;
};

class MuxWaitSem : public testing::TestWithParam<ULONG> {
 protected:
  // The parameter holds only the sleeping bits, 0 or DCMW_NO_FUTEX_WAITV. Without a wait mode
  // added, create refuses it, as MemberListRules checks.
  ULONG Any() const { return DCMW_WAIT_ANY | GetParam(); }
  ULONG All() const { return DCMW_WAIT_ALL | GetParam(); }
};

INSTANTIATE_TEST_SUITE_P(Ways, MuxWaitSem, testing_support::kMuxWaitWays, testing_support::MuxWaitWayName);

TEST_P(MuxWaitSem, MemberPostedAtCreateEndsTheFirstWait) {
  Events events(2);
  ASSERT_EQ(DosPostEventSem(events[1]), NO_ERROR);
  const auto records = events.Records();
  HMUX mux = 0;
  ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 2, records.data(), Any()), NO_ERROR);
  // No member has the value 99, so reading 1 afterwards shows that the wait wrote it.
  ULONG user = 99;
  // The post came before the muxwait existed and no other follows, so the wait has to find the
  // member by its state; waiting for a wake-up would hang here.
  EXPECT_EQ(DosWaitMuxWaitSem(mux, SEM_INDEFINITE_WAIT, &user), NO_ERROR);
  EXPECT_EQ(user, 1u);
  // The wait does not reset the member.
  EXPECT_EQ(DosPostEventSem(events[1]), ERROR_ALREADY_POSTED);
  EXPECT_EQ(DosCloseMuxWaitSem(mux), NO_ERROR);
}

TEST_P(MuxWaitSem, ExitMemberStaysReported) {
  Events events(2);
  const SEMRECORD exitRecord{events[0], kExit};
  HMUX mux = 0;
  ASSERT_EQ(DosCreateMuxWaitSem("\\SEM32\\MUX\\EXIT", &mux, 1, &exitRecord, Any()), NO_ERROR);
  const SEMRECORD other{events[1], 7};
  ASSERT_EQ(DosAddMuxWaitSem(mux, &other), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(DosWaitMuxWaitSem(mux, 0, &user), ERROR_TIMEOUT);
  ASSERT_EQ(DosPostEventSem(events[0]), NO_ERROR);
  for (int i = 0; i < 3; ++i) {
    // Cleared in each round so that a value left from the round before cannot pass the check.
    user = 0;
    EXPECT_EQ(DosWaitMuxWaitSem(mux, 1000, &user), NO_ERROR);
    EXPECT_EQ(user, kExit);
  }
  EXPECT_EQ(DosCloseMuxWaitSem(mux), NO_ERROR);
}

TEST_P(MuxWaitSem, ThousandMembersWakeOnTheLast) {
  Events events(1000);
  const auto records = events.Records();
  HMUX mux = 0;
  ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 1, records.data(), Any()), NO_ERROR);
  // Growing the list one member at a time takes it through the edit path, and WayOf can choose
  // differently once the count reaches kMostWatchedWords.
  for (std::size_t i = 1; i < records.size(); ++i) ASSERT_EQ(DosAddMuxWaitSem(mux, &records[i]), NO_ERROR);
  BackgroundWait waiter(mux, 60000);
  // A post made before the thread sleeps would be found by its first look, and no wake-up would be
  // tested.
  EXPECT_TRUE(waiter.Sleeps());
  EXPECT_EQ(DosPostEventSem(events[999]), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(waiter.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 999u);
  EXPECT_EQ(DosCloseMuxWaitSem(mux), NO_ERROR);
  EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), "");
}

TEST_P(MuxWaitSem, SixtyFiveThousandMembersWork) {
  Events events(65535);
  const auto records = events.Records();
  HMUX mux = 0;
  ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 65535, records.data(), Any()), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(DosWaitMuxWaitSem(mux, 0, &user), ERROR_TIMEOUT);
  ASSERT_EQ(DosPostEventSem(events[65534]), NO_ERROR);
  EXPECT_EQ(DosWaitMuxWaitSem(mux, 0, &user), NO_ERROR);
  EXPECT_EQ(user, 65534u);
  // Deleting takes the event off the list but leaves it posted. The wait below therefore times
  // out, and adding the member again ends the next wait without a new post.
  EXPECT_EQ(DosDeleteMuxWaitSem(mux, events[65534]), NO_ERROR);
  EXPECT_EQ(DosWaitMuxWaitSem(mux, 0, &user), ERROR_TIMEOUT);
  EXPECT_EQ(DosAddMuxWaitSem(mux, &records[65534]), NO_ERROR);
  EXPECT_EQ(DosWaitMuxWaitSem(mux, 0, &user), NO_ERROR);
  EXPECT_EQ(DosCloseMuxWaitSem(mux), NO_ERROR);
}

TEST_P(MuxWaitSem, PostAndResetWhileWaitingStillEndTheWait) {
  Events events(3);
  const auto records = events.Records();
  HMUX mux = 0;
  ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 3, records.data(), Any()), NO_ERROR);
  BackgroundWait waiter(mux, 60000);
  // The post and the reset must both come while the waiter sleeps.
  EXPECT_TRUE(waiter.Sleeps());
  ULONG count = 0;
  EXPECT_EQ(DosPostEventSem(events[2]), NO_ERROR);
  // After the reset the event no longer reads as posted, so a woken waiter that checked only the
  // current state would sleep again. In the wide look, Visit notices that the word differs from
  // the one it last saw.
  EXPECT_EQ(DosResetEventSem(events[2], &count), NO_ERROR);
  ULONG user = 99;
  EXPECT_EQ(waiter.Join(&user), NO_ERROR);
  EXPECT_EQ(user, 2u);
  DosCloseMuxWaitSem(mux);
}

TEST_P(MuxWaitSem, MemberListRules) {
  Events events(2);
  HMTX mutex = 0;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, 0), NO_ERROR);
  const SEMRECORD first{events[0], 0};
  // The user values differ, 0 and 1, yet the list is refused: duplicates are judged by handle
  // alone.
  const SEMRECORD twice[] = {{events[0], 0}, {events[0], 1}};
  const SEMRECORD mixed[] = {{events[0], 0}, {mutex, 1}};
  const SEMRECORD closed{0x12345, 0};
  HMUX mux = 0;
  EXPECT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 2, twice, Any()), ERROR_DUPLICATE_HANDLE);
  EXPECT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 2, mixed, Any()), ERROR_WRONG_TYPE);
  EXPECT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 1, &closed, Any()), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 1, &first, GetParam()), ERROR_INVALID_PARAMETER);
  // None of the refused creates wrote a handle.
  EXPECT_EQ(mux, 0u);
  ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 1, &first, Any()), NO_ERROR);
  EXPECT_EQ(DosAddMuxWaitSem(mux, &first), ERROR_DUPLICATE_HANDLE);
  const SEMRECORD mutexRecord{mutex, 1};
  EXPECT_EQ(DosAddMuxWaitSem(mux, &mutexRecord), ERROR_WRONG_TYPE);
  // This event is open but not on the list, which gives the same code as a bad handle.
  EXPECT_EQ(DosDeleteMuxWaitSem(mux, events[1]), ERROR_INVALID_HANDLE);
  // The last member may be deleted; the muxwait lives on, and a wait on it reports the empty list
  // at once instead of a timeout.
  EXPECT_EQ(DosDeleteMuxWaitSem(mux, events[0]), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(DosWaitMuxWaitSem(mux, 0, &user), ERROR_EMPTY_MUXWAIT);
  EXPECT_EQ(DosWaitMuxWaitSem(0, 0, &user), ERROR_INVALID_HANDLE);
  EXPECT_EQ(DosCloseMuxWaitSem(mux), NO_ERROR);
  EXPECT_EQ(DosCloseMuxWaitSem(mux), ERROR_INVALID_HANDLE);
  DosCloseMutexSem(mutex);
}

TEST_P(MuxWaitSem, ClosedMemberNeverEndsAWait) {
  Events events(1);
  HEV gone = 0;
  // Created posted, as is the later one, so a wait that wrongly counted either would return
  // NO_ERROR instead of timing out.
  ASSERT_EQ(DosCreateEventSem(nullptr, &gone, 0, 1), NO_ERROR);
  const SEMRECORD records[] = {{events[0], 0}, {gone, 1}};
  HMUX mux = 0;
  ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &mux, 2, records, Any()), NO_ERROR);
  ASSERT_EQ(DosCloseEventSem(gone), NO_ERROR);
  // A new event may take the closed one's record; it is no member.
  HEV fresh = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &fresh, 0, 1), NO_ERROR);
  ULONG user = 0;
  EXPECT_EQ(DosWaitMuxWaitSem(mux, 0, &user), ERROR_TIMEOUT);
  DosCloseEventSem(fresh);
  DosCloseMuxWaitSem(mux);
}

TEST_P(MuxWaitSem, MutexMembersAreAcquired) {
  HMTX mutexes[2] = {0, 0};
  for (HMTX& m : mutexes) ASSERT_EQ(DosCreateMutexSem(nullptr, &m, 0, 0), NO_ERROR);
  const SEMRECORD records[] = {{mutexes[0], 10}, {mutexes[1], 11}};
  HMUX any = 0, all = 0;
  ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &any, 2, records, Any()), NO_ERROR);
  ASSERT_EQ(DosCreateMuxWaitSem(nullptr, &all, 2, records, All()), NO_ERROR);
  // The join ensures that the owner has ended, still holding the mutex, before the wait looks at
  // it.
  std::thread([&] { DosRequestMutexSem(mutexes[0], 0); }).join();  // its owner ends at once
  ULONG user = 0;
  // Despite the error code the mutex is acquired and the user value set, which is why the release
  // further down succeeds.
  EXPECT_EQ(DosWaitMuxWaitSem(any, 0, &user), ERROR_SEM_OWNER_DIED);
  EXPECT_EQ(user, 10u);
  // Held by this thread now; the other thread cannot have both.
  APIRET other = NO_ERROR;
  // Ownership belongs to a thread, so the competing wait needs one of its own; the join also makes
  // reading its result free of a race.
  std::thread([&] {
    ULONG value = 0;
    other = DosWaitMuxWaitSem(all, 0, &value);
  }).join();
  EXPECT_EQ(other, ERROR_TIMEOUT);
  EXPECT_EQ(DosReleaseMutexSem(mutexes[0]), NO_ERROR);
  std::thread([&] {
    ULONG value = 0;
    other = DosWaitMuxWaitSem(all, 1000, &value);
    // Released by the thread that acquired them, before it ends; otherwise both would be left with
    // a dead owner.
    DosReleaseMutexSem(mutexes[0]);
    DosReleaseMutexSem(mutexes[1]);
  }).join();
  // Plain success also shows that the earlier timeout kept neither mutex: had that thread ended
  // holding mutexes[1], this wait would have met a dead owner.
  EXPECT_EQ(other, NO_ERROR);
  DosCloseMuxWaitSem(any);
  DosCloseMuxWaitSem(all);
  for (const HMTX m : mutexes) DosCloseMutexSem(m);
}

}  // namespace
