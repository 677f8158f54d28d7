// HandOver: what an event of a reloaded file keeps from the running event of its name.

#include "events/hand_over.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/clock.h"
#include "config/load_events.h"
#include "events/change_event.h"
#include "events/flag_event.h"
#include "events/mask_event.h"
#include "events/semaphore_event.h"
#include "events/last_run_copy_store.h"
#include "events/time_event.h"
#include "events/trigger_test_support.h"
#include "tests/support/test_support.h"

namespace {

class HandOverTest : public testing::Test {
 protected:
  std::unique_ptr<TEventList> Read(const std::string& text, TNamedObjects objects) {
    TEventsText events(text);
    TReadResult read = ReadEvents(events, TReadOptions{.NamedObjects = objects, .Clock = SystemClock(), .LastRuns = Store});
    EXPECT_FALSE(read.Error.has_value()) << text;
    return std::move(read.Events);
  }
  // The running list as the daemon built it, and the reloaded one, handed over.
  void Load(const std::string& running, const std::string& reloaded) {
    Running = Read(running, TNamedObjects::Made);
    Fresh = Read(reloaded, TNamedObjects::NotMade);
  }
  template <typename Event>
  Event& Old(const char* name) { return dynamic_cast<Event&>(*Running->FindByName(name)); }
  template <typename Event>
  Event& New(const char* name) { return dynamic_cast<Event&>(*Fresh->FindByName(name)); }

  trigger_test::TCapturedOutput Output;  // the lines the events log
  testing_support::ScratchDir Dir;
  TLastRunCopyStore Store{Dir.File("none.las")};
  std::unique_ptr<TEventList> Running;
  std::unique_ptr<TEventList> Fresh;
};

const std::string kEnd = "  ECHO \"x\"\nEND\n";

TEST_F(HandOverTest, AKeptSemaphoreEventWaitsOnTheSameSemaphoreWithItsPosts) {
  const std::string event = "EVENT S GROUP 1 TYPE SEMAPHORE \\SEM32\\HANDOVER\\S\n" + kEnd;
  Load(event, "EVENT S \"new comment\" GROUP 2 TYPE SEMAPHORE \\SEM32\\HANDOVER\\S\n  ECHO \"y\"\nEND\n");
  ASSERT_EQ(Old<TSemaphoreEvent>("S").Sem.Post(), os2::NO_ERROR);
  EXPECT_EQ(New<TSemaphoreEvent>("S").Sem.Handle, 0u);
  HandOver(*Fresh, *Running);
  TSemaphoreEvent& fresh = New<TSemaphoreEvent>("S");
  EXPECT_EQ(fresh.Sem.Query(), 1u);
  // One semaphore: a reset through the new event is the old one's too.
  fresh.Sem.Reset();
  EXPECT_EQ(Old<TSemaphoreEvent>("S").Sem.Query(), 0u);
}

TEST_F(HandOverTest, AKeptEventOpensTheMutexOfTheRunningOneSoTheyNeverRunAtOnce) {
  Load("EVENT K TYPE NONE\n" + kEnd, "EVENT K TYPE NONE\n" + kEnd + "EVENT K TYPE NONE\n" + kEnd +
       "EVENT N TYPE NONE\n" + kEnd);
  HandOver(*Fresh, *Running);
  ASSERT_EQ(Old<TNoneEvent>("K").Mutex.Request(os2::SEM_IMMEDIATE_RETURN), os2::NO_ERROR);
  EXPECT_EQ(New<TNoneEvent>("K").Mutex.Query(), 1u);
  Old<TNoneEvent>("K").Mutex.Release();
  // A second event of the name fails to make its mutex, as it does at start.
  EXPECT_EQ(Fresh->At(1)->Mutex.Handle, 0u);
  EXPECT_NE(New<TNoneEvent>("N").Mutex.Handle, 0u);
}

TEST_F(HandOverTest, AFlagEventSharesTheFlagStateOnlyForTheSameFlag) {
  const std::string flags = "EVENT F TYPE FLAG go.flg\n" + kEnd + "EVENT G TYPE FLAG go.flg\n" + kEnd +
                            "EVENT M TYPE MASK *.job\n" + kEnd + "EVENT P TYPE MASK *.job\n" + kEnd;
  Load(flags, "EVENT F TYPE FLAG go.flg\n" + kEnd + "EVENT G TYPE FLAG other.flg\n" + kEnd +
              "EVENT M TYPE MASK *.job\n" + kEnd + "EVENT P TYPE MASK *.txt\n" + kEnd);
  // A run of each is pending: the checks that found them due disarmed them.
  for (const char* name : {"F", "G"}) Old<TFlagEvent>(name).Armed = false;
  for (const char* name : {"M", "P"}) Old<TMaskEvent>(name).Armed = false;
  HandOver(*Fresh, *Running);
  EXPECT_FALSE(New<TFlagEvent>("F").Armed);
  EXPECT_TRUE(New<TFlagEvent>("G").Armed);
  EXPECT_FALSE(New<TMaskEvent>("M").Armed);
  EXPECT_TRUE(New<TMaskEvent>("P").Armed);
  // The old run ends and processes its flag: the new definition may run from now on.
  Old<TFlagEvent>("F").Armed = true;
  Old<TMaskEvent>("M").Armed = true;
  EXPECT_TRUE(New<TFlagEvent>("F").Armed);
  EXPECT_TRUE(New<TMaskEvent>("M").Armed);
}

TEST_F(HandOverTest, ATimeEventGoesOnWithTheScheduleOfTheSameTrigger) {
  Load("EVENT T TYPE EVERY 60\n" + kEnd + "EVENT U TYPE EVERY 60\n" + kEnd + "EVENT V TYPE EVERY 60\n" + kEnd,
       "EVENT T \"changed block\" TYPE EVERY 60\n  ECHO \"z\"\nEND\n" + std::string("EVENT U TYPE EVERY 30\n") +
           kEnd + "EVENT V TYPE TIME 10:00\n" + kEnd);
  for (const char* name : {"T", "U", "V"}) Old<TTimeEvent>(name).NextRun += 45;
  const std::int32_t next = Old<TTimeEvent>("T").NextRun;
  HandOver(*Fresh, *Running);
  EXPECT_EQ(New<TTimeEvent>("T").NextRun, next);
  EXPECT_EQ(New<TTimeEvent>("T").NextRunMinute(), next);
  EXPECT_NE(New<TTimeEvent>("U").NextRun, Old<TTimeEvent>("U").NextRun);
  EXPECT_NE(New<TTimeEvent>("V").NextRun, Old<TTimeEvent>("V").NextRun);
}

TEST_F(HandOverTest, AChangeEventKeepsTheStampItComparesWith) {
  Dir.Write("watched.txt", "one");
  const std::string path = Dir.File("watched.txt");
  Load("EVENT C TYPE CHANGE " + path + "\n" + kEnd + "EVENT D TYPE CHANGE !" + path + "\n" + kEnd,
       "EVENT C TYPE CHANGE " + path + "\n" + kEnd + "EVENT D TYPE CHANGE " + path + "\n" + kEnd);
  // A change the old event has not been asked about yet.
  Old<TChangeEvent>("C").Stamp = {};
  Old<TChangeEvent>("D").Stamp = {};
  HandOver(*Fresh, *Running);
  EXPECT_TRUE(New<TChangeEvent>("C").Test());
  EXPECT_FALSE(New<TChangeEvent>("D").Test());
}

}  // namespace
