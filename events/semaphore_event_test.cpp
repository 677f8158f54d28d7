// Semaphore events: the named semaphore is opened when it exists and created otherwise;
// posts that come before a check give one run.

#include "events/semaphore_event.h"

#include <gtest/gtest.h>

#include "events/trigger_test_support.h"
#include "exec/command_list.h"
#include "os/semaphore.h"

namespace {

class SemaphoreEventTest : public trigger_test::TSettingsFixture {
 protected:
  std::unique_ptr<TSemaphoreEvent> Make(const std::string& semaphore) {
    return std::make_unique<TSemaphoreEvent>("JOBS", 0, "", 0, trigger_test::NoCommands("JOBS"), semaphore);
  }
};

TEST_F(SemaphoreEventTest, CreatesTheSemaphoreWhenNoneExists) {
  const auto event = Make("\\SEM32\\JOBS\\GO");
  EXPECT_EQ(event->Sem.Status, 0u);
  TEventSem poster;
  ASSERT_EQ(poster.Open("\\sem32\\jobs\\go"), 0u);  // names match without regard to case
  EXPECT_EQ(poster.Query(), 0u);                     // created reset
}

TEST_F(SemaphoreEventTest, OpensASemaphoreThatExists) {
  TEventSem owner;
  ASSERT_EQ(owner.Create("\\SEM32\\JOBS\\GO", 0, false), 0u);
  owner.Post();
  const auto event = Make("\\SEM32\\JOBS\\GO");
  EXPECT_EQ(event->Sem.Status, 0u);
  EXPECT_EQ(event->Sem.Query(), 1u);  // the same semaphore, posted once
}

TEST_F(SemaphoreEventTest, ThreePostsBeforeTheCheckGiveOneRun) {
  const auto event = Make("\\SEM32\\JOBS\\GO");
  TEventSem poster;
  ASSERT_EQ(poster.Open("\\SEM32\\JOBS\\GO"), 0u);
  for (int i = 0; i < 3; ++i) poster.Post();
  EXPECT_EQ(event->Sem.Wait(0), 0u);
  EXPECT_TRUE(event->Check());
  EXPECT_EQ(poster.Query(), 0u);
  EXPECT_EQ(event->Sem.Wait(0), os2::ERROR_TIMEOUT);  // nothing left for a second run
}

TEST_F(SemaphoreEventTest, InvalidNameLeavesTheCreationError) {
  const auto event = Make("JOBS\\GO");
  EXPECT_EQ(event->Sem.Status, os2::ERROR_INVALID_NAME);
  EXPECT_EQ(event->Sem.Handle, 0u);
}

}  // namespace
