// The run protocol of every event: the mutex that refuses a run on another thread, the
// log lines around the commands, CurrentEvent and AfterExecute.

#include "events/event.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "config/load_events.h"
#include "config/reader_test_support.h"
#include "events/semaphore_event.h"
#include "exec/command_list.h"
#include "platform/os2.h"

namespace {

using namespace reader_testing;

// A command that notes which event was current when it ran, and can run one event again.
class TProbeCommand : public TCommand {
 public:
  TCommandStatus Execute() override {
    Seen.push_back(CurrentEvent);
    if (RunAgain != nullptr) {
      TEvent* again = RunAgain;
      // Cleared before the nested run: that run reaches this same command again when the event is
      // its own, and would otherwise nest without end.
      RunAgain = nullptr;
      again->Execute();
      // Taken after the nested run has ended, to show whether it put the outer event back or left
      // CurrentEvent null.
      SeenAfterNested = CurrentEvent;
    }
    return {};
  }

  std::vector<TEvent*> Seen;
  TEvent* RunAgain = nullptr;
  TEvent* SeenAfterNested = nullptr;
};

// Counts how often a run got as far as AfterExecute; a refused run leaves the count alone.
class TCountingEvent : public TNoneEvent {
 public:
  using TNoneEvent::TNoneEvent;
  void AfterExecute() override { ++AfterRuns; }
  int AfterRuns = 0;
};

class EventTest : public ::testing::Test {
 protected:
  // Builds an event whose only command is a probe. Probe points to the command of the event made
  // last and is valid only while that event lives, so a test with two events must save the pointer
  // it needs between the calls.
  std::unique_ptr<TCountingEvent> Make(const std::string& name, std::uint16_t group, const std::string& comment) {
    auto commands = std::make_unique<TCommandList>(name);
    auto probe = std::make_unique<TProbeCommand>();
    Probe = probe.get();
    commands->Items.push_back(std::move(probe));
    return std::make_unique<TCountingEvent>(name, group, comment, 3, std::move(commands));
  }

  // Set up before the test body builds its events, so the lines about their mutexes are captured
  // too.
  TCapturedLog Log;
  TProbeCommand* Probe = nullptr;
};

TEST_F(EventTest, RunLogsAroundTheCommandsAndSetsCurrentEvent) {
  auto event = Make("PLAIN", 2, "");
  auto commented = Make("NOTED", 5, "a note");
  TProbeCommand* notedProbe = Probe;
  event->Execute();
  commented->Execute();
  EXPECT_EQ(CurrentEvent, nullptr);
  ASSERT_EQ(notedProbe->Seen.size(), 1u);
  EXPECT_EQ(notedProbe->Seen[0], commented.get());
  EXPECT_EQ(event->AfterRuns, 1);
  // Both events are built before either runs, so the two creation lines come first. An event with
  // a comment starts with a message of its own; the closing line is the same kind for both.
  const std::vector<TLogLine> expected{
      Line(str_Sem4EventCreated, {"PLAIN"}),
      Line(str_Sem4EventCreated, {"NOTED"}),
      Line(str_ExecutingEvent, {2, "PLAIN"}),
      Line(str_EventExecuted, {2, "PLAIN"}),
      Line(str_ExecutingEventComment, {5, "NOTED", "a note"}),
      Line(str_EventExecuted, {5, "NOTED"}),
  };
  EXPECT_EQ(Log.Lines(), expected);
}

TEST_F(EventTest, RunWhileAnotherThreadRunsItIsRefusedWith640) {
  auto event = Make("BUSY", 1, "");
  std::promise<void> held;
  std::promise<void> done;
  // The mutex has to be held by another thread, because the thread that owns it may enter again
  // and its run would not be refused.
  std::thread holder([&] {
    EXPECT_EQ(event->Mutex.Request(os2::SEM_IMMEDIATE_RETURN), os2::NO_ERROR);
    held.set_value();
    done.get_future().wait();
    event->Mutex.Release();
  });
  // Waits until the holder owns the mutex; without this the run could get there first and succeed.
  held.get_future().wait();
  event->Execute();
  done.set_value();
  // After the join the mutex is certainly released, so the second run below cannot meet it still
  // held.
  holder.join();
  EXPECT_TRUE(Probe->Seen.empty());
  EXPECT_EQ(event->AfterRuns, 0);
  EXPECT_EQ(Log.Lines().back(), Line(str_EventCanNotBeExecuted, {1, "BUSY", os2::ERROR_TIMEOUT}));
  // Once the other thread has let go, the event runs again.
  event->Execute();
  EXPECT_EQ(event->AfterRuns, 1);
}

TEST_F(EventTest, TheSameThreadMayEnterAgainAndTheOuterRunStaysCurrent) {
  auto event = Make("AGAIN", 0, "");
  Probe->RunAgain = event.get();
  event->Execute();
  // The outer run adds one entry and the nested run the other; each also reaches AfterExecute,
  // which gives the 2 below.
  EXPECT_EQ(Probe->Seen.size(), 2u);
  EXPECT_EQ(event->AfterRuns, 2);
  EXPECT_EQ(Probe->SeenAfterNested, event.get());
  EXPECT_EQ(CurrentEvent, nullptr);
}

TEST_F(EventTest, AnEventWithoutItsMutexNeverRuns) {
  // Has to stay alive throughout: it holds the mutex name that makes the creation for the second
  // event fail.
  auto first = Make("TWICE", 0, "");
  auto second = Make("TWICE", 7, "");
  second->Execute();
  EXPECT_EQ(second->AfterRuns, 0);
  // The refusal carries the second event's group, 7, and the invalid handle error, where a mutex
  // held elsewhere gives a timeout.
  EXPECT_EQ(Log.Lines().back(), Line(str_EventCanNotBeExecuted, {7, "TWICE", os2::ERROR_INVALID_HANDLE}));
}

// Events built only to be looked at leave the namespace as they found it: no mutex, no
// semaphore, and no line about a mutex; the semaphore's name is kept all the same.
TEST_F(EventTest, EventsThatMakeNoNamedObjectsLeaveTheNamespaceAlone) {
  // Counts whatever named objects exist at the moment; the test compares counts, so objects
  // present beforehand do not matter.
  const auto countObjects = [] {
    int count = 0;
    EXPECT_EQ(os2::DosEnumNamedObjects([](const os2::NamedObjectInfo&, void* n) { ++*static_cast<int*>(n); }, &count),
              os2::NO_ERROR);
    return count;
  };
  const os2::ULONG before = countObjects();
  TEventsText text(
      "EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n"
      "EVENT B TYPE SEMAPHORE \\SEM32\\LOOK\\ONLY\n  ECHO \"b\"\nEND\n"
      "EVENT C TYPE EVERY 00:10\n  ECHO \"c\"\nEND\n");
  const auto list = reader_testing::Read(text, nullptr, reader_testing::Options(nullptr, TNamedObjects::NotMade));
  ASSERT_EQ(list->Count(), 3u);
  EXPECT_EQ(countObjects(), before);
  const auto* semaphore = dynamic_cast<const TSemaphoreEvent*>(list->At(1));
  ASSERT_NE(semaphore, nullptr);
  EXPECT_EQ(semaphore->SemaphoreName, "\\SEM32\\LOOK\\ONLY");
  EXPECT_EQ(semaphore->Sem.Handle, 0u);
  const std::vector<TLogLine> lines = Log.Lines();
  for (const char* name : {"A", "B", "C"}) {
    // The creation line is looked for by each name, so other lines logged while reading do not
    // disturb the check.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), Line(str_Sem4EventCreated, {name})), 0) << name;
  }
  // The same file in the daemon's way makes them.
  TEventsText again(
      "EVENT A TYPE NONE\n  ECHO \"a\"\nEND\n"
      "EVENT B TYPE SEMAPHORE \\SEM32\\LOOK\\ONLY\n  ECHO \"b\"\nEND\n");
  const auto made = reader_testing::Read(again);
  // Three more objects: a mutex each for A and B, and the semaphore of B. The list must still be
  // alive when they are counted.
  EXPECT_EQ(countObjects(), before + 3);
}

}  // namespace
