// The registry of the SEMAPHORE commands' event semaphores: its result codes, its keys,
// and waits that never hold the registry while they wait.

#include "exec/sem_registry.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "os/semaphore.h"
#include "platform/os2.h"

namespace {

// Drives the registry through its free functions and checks the numbers they return. Every fixture
// test starts with an empty registry and drops it at the end, so no entry passes from one test to
// the next. The life cycle is a table of steps run in order on one thread; the later tests add a
// semaphore handle outside the registry or a second thread, to show that entries refer to shared
// system objects and that a blocked wait leaves the registry usable.
class SemRegistryTest : public ::testing::Test {
 protected:
  void SetUp() override { CreateSemRegistry(); }
  void TearDown() override { DestroySemRegistry(); }
};

enum class TOp { Create, Open, Close, Post, Reset, Wait };

struct TStep {
  TOp Op;
  const char* Name;
  std::int32_t Expected;
  // Rows that leave this out wait 0 ms, so they poll and never block.
  std::int32_t Timeout = 0;
};

std::int32_t Perform(const TStep& step) {
  switch (step.Op) {
    case TOp::Create: return CreateSem(step.Name);
    case TOp::Open: return OpenSem(step.Name);
    case TOp::Close: return CloseSem(step.Name);
    case TOp::Post: return PostSem(step.Name);
    case TOp::Reset: return ResetSem(step.Name);
    case TOp::Wait: return WaitSem(step.Name, step.Timeout);
  }
  // Reached only by a value outside the enum; no row expects -99, so it would show as a failure.
  return -99;
}

TEST_F(SemRegistryTest, ResultCodesOfALifeCycle) {
  const std::int32_t timeout = static_cast<std::int32_t>(os2::ERROR_TIMEOUT);
  // The rows depend on their order, since each one meets the state left by those before it. For
  // example, " \t\\sem32\\reg\\a  " is trimmed and upper-cased to the key just created and gives
  // 1345. A wait does not use up a post, so both waits after the posts succeed, and only the RESET
  // makes the next one time out.
  const TStep steps[] = {
      {TOp::Post, "\\SEM32\\REG\\A", kSemNotRegistered},
      {TOp::Reset, "\\SEM32\\REG\\A", kSemNotRegistered},
      {TOp::Wait, "\\SEM32\\REG\\A", kSemNotRegistered},
      {TOp::Close, "\\SEM32\\REG\\A", kSemNotRegistered},
      {TOp::Create, "\\SEM32\\REG\\A", 0},
      {TOp::Create, " \t\\sem32\\reg\\a  ", kSemAlreadyRegistered},
      {TOp::Open, "\\Sem32\\Reg\\A", kSemAlreadyRegistered},
      {TOp::Wait, "\\SEM32\\REG\\A", timeout, 0},
      {TOp::Post, "\\SEM32\\REG\\A", 0},
      {TOp::Post, "\\sem32\\reg\\a", 0},  // already posted: success all the same
      {TOp::Wait, "\\SEM32\\REG\\A", 0, 0},
      {TOp::Wait, "\\SEM32\\REG\\A", 0, 10},
      {TOp::Reset, "\\SEM32\\REG\\A", 0},
      {TOp::Reset, "\\SEM32\\REG\\A", 0},  // already reset: success all the same
      {TOp::Wait, "\\SEM32\\REG\\A", timeout, 10},
      {TOp::Create, "\\SEM32\\REG\\B", 0},
      {TOp::Close, "  \\SEM32\\REG\\A", 0},
      {TOp::Close, "\\SEM32\\REG\\A", kSemNotRegistered},
      {TOp::Post, "\\SEM32\\REG\\A", kSemNotRegistered},
      {TOp::Post, "\\SEM32\\REG\\B", 0},
      // Closed and held by nobody else: the object is gone.
      {TOp::Open, "\\SEM32\\REG\\A", static_cast<std::int32_t>(os2::ERROR_SEM_NOT_FOUND)},
      {TOp::Create, "NOT\\A\\SEM32\\NAME", static_cast<std::int32_t>(os2::ERROR_INVALID_NAME)},
      {TOp::Post, "NOT\\A\\SEM32\\NAME", kSemNotRegistered},
      {TOp::Create, "  ", static_cast<std::int32_t>(os2::ERROR_INVALID_NAME)},
      {TOp::Open, "", static_cast<std::int32_t>(os2::ERROR_INVALID_NAME)},
  };
  int index = 0;
  for (const TStep& step : steps) {
    EXPECT_EQ(Perform(step), step.Expected) << "step " << index << " on " << step.Name;
    ++index;
  }
}

TEST_F(SemRegistryTest, ManyNamesStayFoundInAnyOrderOfCreation) {
  const char* names[] = {"\\SEM32\\M\\5", "\\SEM32\\M\\1", "\\SEM32\\M\\9", "\\SEM32\\M\\3", "\\SEM32\\M\\7",
                         "\\SEM32\\M\\2", "\\SEM32\\M\\8", "\\SEM32\\M\\4", "\\SEM32\\M\\6", "\\SEM32\\M\\0"};
  for (const char* name : names) ASSERT_EQ(CreateSem(name), 0) << name;
  for (const char* name : names) EXPECT_EQ(CreateSem(name), kSemAlreadyRegistered) << name;
  // This removes the names ending in 5, 9, 7, 8 and 6, taken from different places in the sorted
  // entries; the other five must still be found afterwards.
  for (int i = 0; i < 10; i += 2) EXPECT_EQ(CloseSem(names[i]), 0) << names[i];
  for (int i = 0; i < 10; ++i) EXPECT_EQ(PostSem(names[i]), i % 2 == 0 ? kSemNotRegistered : 0) << names[i];
}

TEST_F(SemRegistryTest, OpenReachesASemaphoreCreatedElsewhere) {
  TEventSem outside;
  ASSERT_EQ(outside.Create("\\SEM32\\REG\\OUTSIDE", 0, false), os2::NO_ERROR);
  EXPECT_EQ(OpenSem("\\sem32\\reg\\outside"), 0);
  EXPECT_EQ(PostSem("\\SEM32\\REG\\OUTSIDE"), 0);
  // A wait of 0 ms succeeds only if the post through the registry reached this very object.
  EXPECT_EQ(outside.Wait(0), os2::NO_ERROR);
}

TEST_F(SemRegistryTest, AWaitDoesNotHoldTheRegistry) {
  ASSERT_EQ(CreateSem("\\SEM32\\REG\\W"), 0);
  // The wait is finite because the future's destructor blocks until the thread ends; after a
  // failed check the test still finishes within about 20 seconds.
  auto waiting = std::async(std::launch::async, [] { return WaitSem("\\SEM32\\REG\\W", 20000); });
  // Whatever the waiter is doing, the other operations go on and the post wakes it.
  EXPECT_EQ(CreateSem("\\SEM32\\REG\\OTHER"), 0);
  // It doesn't matter whether the waiter is blocked yet: the semaphore stays posted, so a wait
  // that begins later returns at once.
  EXPECT_EQ(PostSem("\\SEM32\\REG\\W"), 0);
  ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(waiting.get(), 0);
}

TEST_F(SemRegistryTest, ACloseDuringAWaitLeavesTheWaiterSafe) {
  // The waiter must have taken its reference before the close; a waiter that comes too
  // late finds nothing (-1), and the attempt is repeated with a longer head start.
  bool closedUnderAWaiter = false;
  // The head start doubles from 20 to 5120 ms, which allows 9 attempts and about 10 seconds of
  // sleep at worst.
  for (int headStart = 20; headStart <= 5120 && !closedUnderAWaiter; headStart *= 2) {
    ASSERT_EQ(CreateSem("\\SEM32\\REG\\C"), 0);
    // Once the entry is closed, PostSem can't reach the semaphore, so this second handle is needed
    // to wake the waiter. It is declared inside the loop so that it is released before the next
    // round creates the name again.
    TEventSem outside;
    ASSERT_EQ(outside.Open("\\SEM32\\REG\\C"), os2::NO_ERROR);
    auto waiting = std::async(std::launch::async, [] { return WaitSem("\\SEM32\\REG\\C", 20000); });
    std::this_thread::sleep_for(std::chrono::milliseconds(headStart));
    EXPECT_EQ(CloseSem("\\SEM32\\REG\\C"), 0);
    EXPECT_EQ(PostSem("\\SEM32\\REG\\C"), kSemNotRegistered);
    // A waiter still holds the semaphore; a post from outside ends its wait.
    ASSERT_EQ(outside.Post(), os2::NO_ERROR);
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::int32_t result = waiting.get();
    ASSERT_TRUE(result == 0 || result == kSemNotRegistered) << result;
    // 0 means the waiter had its reference before the close, which is the case under test; -1
    // means it looked the name up too late and proves nothing.
    closedUnderAWaiter = result == 0;
  }
  EXPECT_TRUE(closedUnderAWaiter);
}

// This uses no fixture, so SemRegistry is null and each call returns before any semaphore is
// touched, even for a well-formed name.
TEST(SemRegistryAbsent, NothingIsRegisteredWithoutARegistry) {
  EXPECT_EQ(CreateSem("\\SEM32\\REG\\NONE"), kSemNotRegistered);
  EXPECT_EQ(PostSem("\\SEM32\\REG\\NONE"), kSemNotRegistered);
  EXPECT_EQ(WaitSem("\\SEM32\\REG\\NONE", 0), kSemNotRegistered);
}

}  // namespace
