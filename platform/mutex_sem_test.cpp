// Mutex semaphores within one process: ownership by thread, recursion, time-outs and a
// thread that ends while it owns the mutex.

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "platform/os2.h"
#include "platform/sem_testing.h"

using namespace os2;

namespace {

// Runs fn on another thread and returns its result.
template <typename Fn>
APIRET OnOtherThread(Fn fn) {
  // Starts as a code that no caller expects from fn, so a result that was never stored cannot pass
  // for success. The join means the thread has ended on return, and a mutex it still owned is then
  // without a live owner.
  APIRET result = ERROR_INVALID_FUNCTION;
  std::thread([&] { result = fn(); }).join();
  return result;
}

// Gives each test a named, unowned mutex. The table is checked only after the close, so a test
// must close the other handles it opens.
class MutexSem : public testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(DosCreateMutexSem("\\SEM32\\MUTEX\\TEST", &Mutex, 0, 0), NO_ERROR); }
  void TearDown() override {
    DosCloseMutexSem(Mutex);
    EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), "");
  }
  ULONG Count() {
    PID pid = 0;
    TID tid = 0;
    // A failed lookup writes nothing, so 99 tells a failed query from a count of 0.
    ULONG count = 99;
    DosQueryMutexSem(Mutex, &pid, &tid, &count);
    return count;
  }
  HMTX Mutex = 0;
};

// The owner's second request only raises the count from 1 to 2. The first release lowers it to 1
// and keeps the lock, and the second unlocks it.
TEST_F(MutexSem, RecursiveRequestNeedsAsManyReleases) {
  EXPECT_EQ(DosRequestMutexSem(Mutex, 0), NO_ERROR);
  EXPECT_EQ(DosRequestMutexSem(Mutex, 0), NO_ERROR);
  EXPECT_EQ(Count(), 2u);
  EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(Mutex, 0); }), ERROR_TIMEOUT);
  EXPECT_EQ(DosReleaseMutexSem(Mutex), NO_ERROR);
  EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(Mutex, 0); }), ERROR_TIMEOUT);
  EXPECT_EQ(DosReleaseMutexSem(Mutex), NO_ERROR);
  EXPECT_EQ(Count(), 0u);
  EXPECT_EQ(DosReleaseMutexSem(Mutex), ERROR_NOT_OWNER);
  EXPECT_EQ(OnOtherThread([&] {
              const APIRET rc = DosRequestMutexSem(Mutex, 0);
              // Released on the same thread, since otherwise the thread would end as owner and
              // leave the mutex marked.
              DosReleaseMutexSem(Mutex);
              return rc;
            }),
            NO_ERROR);
}

TEST_F(MutexSem, OnlyTheOwnerReleases) {
  ASSERT_EQ(DosRequestMutexSem(Mutex, SEM_INDEFINITE_WAIT), NO_ERROR);
  // Ownership goes by thread, so another thread of the same process is refused too.
  EXPECT_EQ(OnOtherThread([&] { return DosReleaseMutexSem(Mutex); }), ERROR_NOT_OWNER);
  PID pid = 0;
  TID tid = 0;
  ULONG count = 0;
  EXPECT_EQ(DosQueryMutexSem(Mutex, &pid, &tid, &count), NO_ERROR);
  EXPECT_EQ(pid, static_cast<PID>(getpid()));
  EXPECT_EQ(tid, DosCurrentThreadId());
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(DosReleaseMutexSem(Mutex), NO_ERROR);
  EXPECT_EQ(DosQueryMutexSem(Mutex, &pid, &tid, &count), NO_ERROR);
  EXPECT_EQ(pid, 0u);
  EXPECT_EQ(tid, 0u);
}

TEST_F(MutexSem, TimedRequestRunsOutWhileAnotherThreadOwns) {
  ASSERT_EQ(DosRequestMutexSem(Mutex, 0), NO_ERROR);
  const auto start = std::chrono::steady_clock::now();
  // The 50 ms fit in one slice of the wait. Once the deadline has passed, a last try finds the
  // mutex still held and gives the time-out.
  EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(Mutex, 50); }), ERROR_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50));
  EXPECT_EQ(DosReleaseMutexSem(Mutex), NO_ERROR);
}

TEST_F(MutexSem, WaitingRequesterGetsTheMutexOnRelease) {
  ASSERT_EQ(DosRequestMutexSem(Mutex, 0), NO_ERROR);
  std::atomic<APIRET> result{ERROR_INVALID_FUNCTION};
  std::thread requester([&] {
    result = DosRequestMutexSem(Mutex, SEM_INDEFINITE_WAIT);
    DosReleaseMutexSem(Mutex);
  });
  // Gives the requester time to block. If it starts late the next check still holds, because this
  // thread owns the mutex.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(result.load(), ERROR_INVALID_FUNCTION);
  EXPECT_EQ(DosReleaseMutexSem(Mutex), NO_ERROR);
  requester.join();
  EXPECT_EQ(result.load(), NO_ERROR);
}

// The thread ends with a count of 2, but the next owner starts again at 1 and needs one release.
TEST_F(MutexSem, ThreadThatEndsOwningLeavesTheMutexToTheNextRequester) {
  ASSERT_EQ(OnOtherThread([&] {
              DosRequestMutexSem(Mutex, 0);
              return DosRequestMutexSem(Mutex, 0);
            }),
            NO_ERROR);
  EXPECT_EQ(DosRequestMutexSem(Mutex, 1000), ERROR_SEM_OWNER_DIED);
  EXPECT_EQ(Count(), 1u);
  EXPECT_EQ(DosReleaseMutexSem(Mutex), NO_ERROR);
  // A plain NO_ERROR shows that the death is reported once: the requester that met it made the
  // mutex consistent again.
  EXPECT_EQ(DosRequestMutexSem(Mutex, 0), NO_ERROR);
  EXPECT_EQ(DosReleaseMutexSem(Mutex), NO_ERROR);
}

TEST_F(MutexSem, CreatedOwnedBelongsToTheCreator) {
  HMTX owned = 0;
  // State 1 makes the creating thread the owner with a count of 1, so one release frees it.
  ASSERT_EQ(DosCreateMutexSem("\\SEM32\\MUTEX\\OWNED", &owned, 0, 1), NO_ERROR);
  EXPECT_EQ(OnOtherThread([&] { return DosRequestMutexSem(owned, 0); }), ERROR_TIMEOUT);
  EXPECT_EQ(DosReleaseMutexSem(owned), NO_ERROR);
  EXPECT_EQ(DosCloseMutexSem(owned), NO_ERROR);
}

// Both handles reach one mutex. NO_ERROR on the other thread, not ERROR_SEM_OWNER_DIED, shows that
// the close really unlocked it.
TEST_F(MutexSem, CloseByTheOwnerReleasesIt) {
  HMTX second = 0;
  ASSERT_EQ(DosOpenMutexSem("\\SEM32\\MUTEX\\TEST", &second), NO_ERROR);
  ASSERT_EQ(DosRequestMutexSem(second, 0), NO_ERROR);
  EXPECT_EQ(DosCloseMutexSem(second), NO_ERROR);
  EXPECT_EQ(OnOtherThread([&] {
              const APIRET rc = DosRequestMutexSem(Mutex, 0);
              DosReleaseMutexSem(Mutex);
              return rc;
            }),
            NO_ERROR);
}

TEST_F(MutexSem, BadHandlesAreRefused) {
  HEV event = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &event, 0, 0), NO_ERROR);
  HMTX closed = 0;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &closed, 0, 0), NO_ERROR);
  ASSERT_EQ(DosCloseMutexSem(closed), NO_ERROR);
  // Three ways to be invalid: zero, a handle already closed, and an open handle of another kind.
  // The event stays open through the loop, so that only its kind can be the reason.
  for (const HMTX bad : {HMTX{0}, closed, HMTX{event}}) {
    PID pid = 0;
    TID tid = 0;
    ULONG count = 0;
    EXPECT_EQ(DosRequestMutexSem(bad, 0), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(DosReleaseMutexSem(bad), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(DosQueryMutexSem(bad, &pid, &tid, &count), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(DosCloseMutexSem(bad), ERROR_INVALID_HANDLE) << bad;
  }
  DosCloseEventSem(event);
}

}  // namespace
