// Event semaphores within one process: codes, counts, names, handles and wake-ups.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/os2.h"
#include "platform/sem_testing.h"
#include "tests/support/process.h"
#include "tests/support/thread_wait.h"

using namespace os2;

namespace {

// Drives the Dos event calls from one thread where return codes and counts matter, and with extra
// threads where a sleeping wait must end. Each test makes its own semaphores and closes them, so
// the tests share no variables, and named ones take different names. Handles start at zero, which
// lets a test see that a refused create or open wrote none. The step table runs against one
// semaphore, so its rows depend on their order.
struct Step {
  const char* what;
  APIRET expected;
  ULONG count;  // the post count afterwards
};

// Three posts bring the count to 1, 2 and 3, and only the first returns NO_ERROR. The wait after
// them leaves the 3 alone, since a wait does not use up a post. The reset clears it, so the next
// wait times out and the next post counts from 1 again.
TEST(EventSem, PostResetAndCountFollowOneAnother) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\EVENTS\\STEPS", &hev, 0, 0), NO_ERROR);
  ASSERT_NE(hev, 0u);
  const Step steps[] = {
      {"wait", ERROR_TIMEOUT, 0},      {"reset", ERROR_ALREADY_RESET, 0}, {"post", NO_ERROR, 1},
      {"post", ERROR_ALREADY_POSTED, 2}, {"post", ERROR_ALREADY_POSTED, 3}, {"wait", NO_ERROR, 3},
      {"reset", NO_ERROR, 0},          {"wait", ERROR_TIMEOUT, 0},        {"post", NO_ERROR, 1},
  };
  for (const Step& step : steps) {
    const std::string what = step.what;
    APIRET rc = 0;
    // No step produces 99, so a reset that left its output unwritten would fail the comparison
    // below.
    ULONG resetCount = 99;
    ULONG before = 0;
    // Taken before the step because a reset hands back the count it clears: 3 in the seventh row,
    // while the count afterwards is 0.
    DosQueryEventSem(hev, &before);
    if (what == "wait") rc = DosWaitEventSem(hev, 0);
    if (what == "post") rc = DosPostEventSem(hev);
    if (what == "reset") rc = DosResetEventSem(hev, &resetCount);
    EXPECT_EQ(rc, step.expected) << what;
    if (what == "reset") {
      // A reset of an unposted event still writes its output, as 0, along with
      // ERROR_ALREADY_RESET.
      EXPECT_EQ(resetCount, rc == NO_ERROR ? before : 0u);
    }
    ULONG count = 99;
    EXPECT_EQ(DosQueryEventSem(hev, &count), NO_ERROR);
    EXPECT_EQ(count, step.count) << what;
  }
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
  EXPECT_EQ(os2::sem_testing::CheckNamedObjectTable(), "");
}

// Creating with a nonzero state starts the count at 1, so the post after the wait is a second one
// and reports ERROR_ALREADY_POSTED.
TEST(EventSem, CreatedPostedEndsTheFirstWait) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, 1), NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(hev, 0), NO_ERROR);
  EXPECT_EQ(DosPostEventSem(hev), ERROR_ALREADY_POSTED);
  EXPECT_EQ(DosCloseEventSem(hev), NO_ERROR);
}

TEST(EventSem, DuplicateCreateLeavesHandleZero) {
  HEV first = 0;
  ASSERT_EQ(DosCreateEventSem("\\SEM32\\EVENTS\\TWICE", &first, 0, 0), NO_ERROR);
  HEV second = 0;
  // Names match whatever their letter case, so this spelling collides with the first.
  EXPECT_EQ(DosCreateEventSem("\\sem32\\events\\twice", &second, 0, 0), ERROR_DUPLICATE_NAME);
  EXPECT_EQ(second, 0u);
  HMTX mutex = 0;
  // Events and mutexes share one set of names; a different kind does not make the name free.
  EXPECT_EQ(DosCreateMutexSem("\\SEM32\\EVENTS\\TWICE", &mutex, 0, 0), ERROR_DUPLICATE_NAME);
  EXPECT_EQ(mutex, 0u);
  // The first semaphore is untouched.
  EXPECT_EQ(DosPostEventSem(first), NO_ERROR);
  EXPECT_EQ(DosCloseEventSem(first), NO_ERROR);
  // The last close frees the name.
  EXPECT_EQ(DosCreateEventSem("\\SEM32\\EVENTS\\TWICE", &second, 0, 0), NO_ERROR);
  EXPECT_EQ(DosCloseEventSem(second), NO_ERROR);
}

TEST(EventSem, OpenFindsOnlyWhatExists) {
  HEV hev = 0;
  EXPECT_EQ(DosOpenEventSem("\\SEM32\\EVENTS\\NOBODY", &hev), ERROR_SEM_NOT_FOUND);
  EXPECT_EQ(hev, 0u);
  HMTX hmtx = 0;
  ASSERT_EQ(DosCreateMutexSem("\\SEM32\\EVENTS\\AMUTEX", &hmtx, 0, 0), NO_ERROR);
  // The name exists but belongs to a mutex, which is told apart from a name that is not there at
  // all.
  EXPECT_EQ(DosOpenEventSem("\\SEM32\\EVENTS\\AMUTEX", &hev), ERROR_WRONG_TYPE);
  EXPECT_EQ(hev, 0u);
  EXPECT_EQ(DosCloseMutexSem(hmtx), NO_ERROR);
}

TEST(EventSem, OtherLetterCaseReachesTheSameSemaphore) {
  HEV created = 0, opened = 0;
  ASSERT_EQ(DosCreateEventSem("\\sem32\\jobs\\go", &created, 0, 0), NO_ERROR);
  ASSERT_EQ(DosOpenEventSem("\\SEM32\\JOBS\\GO", &opened), NO_ERROR);
  // An open gives a handle of its own, though both reach one semaphore: the post through one ends
  // the wait through the other.
  EXPECT_NE(created, opened);
  EXPECT_EQ(DosPostEventSem(opened), NO_ERROR);
  EXPECT_EQ(DosWaitEventSem(created, 0), NO_ERROR);
  // Closing one handle keeps the semaphore for the other.
  EXPECT_EQ(DosCloseEventSem(opened), NO_ERROR);
  // The post made through the closed handle lives in the semaphore, so this one is the second.
  EXPECT_EQ(DosPostEventSem(created), ERROR_ALREADY_POSTED);
  EXPECT_EQ(DosCloseEventSem(created), NO_ERROR);
  opened = 0;
  EXPECT_EQ(DosOpenEventSem("\\SEM32\\JOBS\\GO", &opened), ERROR_SEM_NOT_FOUND);
}

TEST(EventSem, NamesAreChecked) {
  // The prefix has 7 characters, so 248 letters make a name of exactly 255, the longest accepted;
  // one more letter is refused in the table.
  const std::string longest = "\\SEM32\\" + std::string(255 - 7, 'N');
  const struct {
    std::string name;
    APIRET expected;
  } cases[] = {
      {"\\SEM32\\A", NO_ERROR},
      {"\\Sem32\\Mixed\\Case.Name", NO_ERROR},
      {longest, NO_ERROR},
      {longest + "N", ERROR_INVALID_NAME},
      {"\\SEM32\\", ERROR_INVALID_NAME},
      {"\\SEM3\\A", ERROR_INVALID_NAME},
      {"SEM32\\A", ERROR_INVALID_NAME},
      {"\\QUEUES\\A", ERROR_INVALID_NAME},
      {"/SEM32/A", ERROR_INVALID_NAME},
      {"\\SEM32\\A<B", ERROR_INVALID_NAME},
      {"\\SEM32\\A>B", ERROR_INVALID_NAME},
      {"\\SEM32\\A:B", ERROR_INVALID_NAME},
      {"\\SEM32\\A\"B", ERROR_INVALID_NAME},
      {"\\SEM32\\A|B", ERROR_INVALID_NAME},
      {"\\SEM32\\A?B", ERROR_INVALID_NAME},
      {"\\SEM32\\A*B", ERROR_INVALID_NAME},
      {"\\SEM32\\A\tB", ERROR_INVALID_NAME},
      {"\\SEM32\\A\x7f", ERROR_INVALID_NAME},
  };
  for (const auto& c : cases) {
    HEV created = 0, opened = 0;
    EXPECT_EQ(DosCreateEventSem(c.name.c_str(), &created, 0, 0), c.expected) << c.name;
    // A good name opens because the line above has just created it. A bad one must give
    // ERROR_INVALID_NAME here too, not ERROR_SEM_NOT_FOUND.
    EXPECT_EQ(DosOpenEventSem(c.name.c_str(), &opened), c.expected) << c.name;
    EXPECT_EQ(created != 0, c.expected == NO_ERROR) << c.name;
    EXPECT_EQ(opened != 0, c.expected == NO_ERROR) << c.name;
    DosCloseEventSem(opened);
    DosCloseEventSem(created);
  }
}

TEST(EventSem, BadHandlesAreRefused) {
  HEV closed = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &closed, 0, 0), NO_ERROR);
  ASSERT_EQ(DosCloseEventSem(closed), NO_ERROR);
  HMTX mutex = 0;
  ASSERT_EQ(DosCreateMutexSem(nullptr, &mutex, 0, 0), NO_ERROR);
  // A new object in the freed record must not be reached through the old handle.
  HEV fresh = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &fresh, 0, 0), NO_ERROR);
  // Zero, a closed handle, a live handle of another kind, all bits set, and the neighbour of a
  // live handle.
  for (const HEV bad : {HEV{0}, closed, HEV{mutex}, HEV{0xFFFFFFFFu}, HEV{fresh + 1}}) {
    ULONG count = 0;
    EXPECT_EQ(DosPostEventSem(bad), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(DosResetEventSem(bad, &count), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(DosWaitEventSem(bad, 0), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(DosQueryEventSem(bad, &count), ERROR_INVALID_HANDLE) << bad;
    EXPECT_EQ(DosCloseEventSem(bad), ERROR_INVALID_HANDLE) << bad;
  }
  ULONG count = 0;
  // The refused calls, closes among them, must not have touched the live event.
  EXPECT_EQ(DosQueryEventSem(fresh, &count), NO_ERROR);
  EXPECT_EQ(DosCloseEventSem(fresh), NO_ERROR);
  EXPECT_EQ(DosCloseMutexSem(mutex), NO_ERROR);
}

TEST(EventSem, TimedWaitRunsOutAfterItsTime) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, 0), NO_ERROR);
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(DosWaitEventSem(hev, 60), ERROR_TIMEOUT);
  // Only the lower bound is checked, as a busy machine may wake the thread later.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(60));
  DosCloseEventSem(hev);
}

TEST(EventSem, PostWakesEveryWaiter) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, 0), NO_ERROR);
  std::atomic<int> woken{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 4; ++i) {
    waiters.emplace_back([&] {
      if (DosWaitEventSem(hev, SEM_INDEFINITE_WAIT) == NO_ERROR) ++woken;
    });
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  // Nobody may return before the post. A thread that is late to its wait finds the event still
  // posted, so the total of 4 does not depend on the pause.
  EXPECT_EQ(woken.load(), 0);
  EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
  for (auto& t : waiters) t.join();
  EXPECT_EQ(woken.load(), 4);
  DosCloseEventSem(hev);
}

TEST(EventSem, PostAndResetWhileWaitingStillEndTheWait) {
  HEV hev = 0;
  ASSERT_EQ(DosCreateEventSem(nullptr, &hev, 0, 0), NO_ERROR);
  // A starting value other than NO_ERROR, so that success can only come from the wait.
  std::atomic<APIRET> result{ERROR_INVALID_FUNCTION};
  std::atomic<pid_t> waiterId{0};
  std::thread waiter([&] {
    // Published before the wait begins; zero tells the main thread that there is no id to look at
    // yet.
    waiterId = testing_support::CurrentThreadId();
    result = DosWaitEventSem(hev, 60000);
  });
  // The post and the reset must both come while the waiter sleeps.
  EXPECT_TRUE(testing_support::WaitUntil(
      [&] { return waiterId != 0 && testing_support::SleepsOnSharedFutex(waiterId); }, 10000));
  ULONG count = 0;
  EXPECT_EQ(DosPostEventSem(hev), NO_ERROR);
  // The waiter compares the whole word, not just the posted bit. If it slept on 2, the post makes
  // that 3 and the reset 4, so it sees a change although the bit is clear again.
  EXPECT_EQ(DosResetEventSem(hev, &count), NO_ERROR);
  waiter.join();
  EXPECT_EQ(result.load(), NO_ERROR);
  DosCloseEventSem(hev);
}

}  // namespace
