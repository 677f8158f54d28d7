// The beginning and end of a run as its observers see it, and the history's record of it:
// every command with a status, in the order run, and the outcome.

#include "events/history_observer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "config/reader_test_support.h"
#include "events/run_end.h"
#include "events/event.h"

namespace {

using namespace reader_testing;

// Runs an event made of commands with fixed results between BeginRun and EndRun, and checks what
// the observers were told. Each recording observer appends to a list that the test owns, so calls
// to several observers can be compared in one order. At the end of a run it also builds the
// history record, which lets the tests check that record without a history writer.
class TStatusCommand : public TCommand {
 public:
  TStatusCommand(bool hasStatus, int code, std::string text) : Status{hasStatus, code, {}}, Text(std::move(text)) {}
  TCommandStatus Execute() override {
    TCommandStatus status = Status;
    // Set from the member, which lives as long as the command, so the text is still there when the
    // record is built after the run.
    status.Text = Text;
    return status;
  }

 private:
  TCommandStatus Status;
  std::string Text;
};

// One call to an observer. For a beginning, Ended and Run keep their default values.
struct TSeen {
  std::string What;
  std::string Trigger;
  TRunStart Start;
  std::chrono::system_clock::time_point Ended;
  THistoryRun Run;
};

class TRecordingObserver : public TRunObserver {
 public:
  explicit TRecordingObserver(std::vector<TSeen>& seen, std::string name) : Seen(seen), Name(std::move(name)) {}
  void RunStarted(const TEvent& event, const TRunStart& start) override {
    Seen.push_back({Name + " started " + event.Name, std::string(start.Trigger), start, {}, {}});
  }
  void RunEnded(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome,
                std::chrono::system_clock::time_point ended) override {
    // The record is built inside the call, while the outcome is at hand.
    Seen.push_back({Name + " ended " + event.Name, std::string(start.Trigger), start, ended,
                    HistoryRun(event, start, outcome, ended)});
  }

 private:
  std::vector<TSeen>& Seen;
  const std::string Name;
};

// The failing command stands in the middle, so a test can tell a run that failed anywhere from one
// whose last command failed.
std::unique_ptr<TNoneEvent> Nightly() {
  auto commands = std::make_unique<TCommandList>("NIGHTLY");
  commands->Items.push_back(std::make_unique<TStatusCommand>(true, 0, "exit 0"));
  commands->Items.push_back(std::make_unique<TStatusCommand>(false, 0, "ECHO"));  // no status: not recorded
  commands->Items.push_back(std::make_unique<TStatusCommand>(true, 3, "exit 3"));
  commands->Items.push_back(std::make_unique<TStatusCommand>(true, 0, "REXX"));
  return std::make_unique<TNoneEvent>("NIGHTLY", 7, "", 0, std::move(commands));
}

TEST(RunObservers, AreToldInOrderOfTheBeginningAndTheEnd) {
  TCapturedLog log;
  std::vector<TSeen> seen;
  TRecordingObserver first(seen, "first"), second(seen, "second");
  const TRunEndOptions options{.OnFailure = "", .Observers = {&first, &second}};
  auto event = Nightly();
  // The trigger is passed in and differs from the event's own word, which shows that observers get
  // the caller's text.
  const TRunStart start = BeginRun(*event, "CLEANUP", options);
  EndRun(*event, start, event->Execute(), options);
  ASSERT_EQ(seen.size(), 4u);
  std::vector<std::string> order;
  for (const TSeen& one : seen) order.push_back(one.What + " " + one.Trigger);
  EXPECT_EQ(order, (std::vector<std::string>{"first started NIGHTLY CLEANUP", "second started NIGHTLY CLEANUP",
                                             "first ended NIGHTLY CLEANUP", "second ended NIGHTLY CLEANUP"}));
  // Entry 2 is the first observer's end, after the two beginnings.
  EXPECT_EQ(seen[2].Start.Started, start.Started);
  EXPECT_GE(seen[2].Ended, start.Started);  // one clock, read twice in this order
}

TEST(RunObservers, TheHistoryRecordHasEveryStatusAndTheOutcome) {
  TCapturedLog log;
  std::vector<TSeen> seen;
  TRecordingObserver observer(seen, "history");
  const TRunEndOptions options{.OnFailure = "", .Observers = {&observer}};
  auto event = Nightly();
  EndRun(*event, BeginRun(*event, TriggerWord(*event), options), event->Execute(), options);
  ASSERT_EQ(seen.size(), 2u);
  // EndRun is entered only after BeginRun has returned, so entry 0 is the beginning and entry 1
  // the end.
  const THistoryRun& run = seen[1].Run;
  EXPECT_EQ(run.Event, "NIGHTLY");
  EXPECT_EQ(run.Group, 7u);
  EXPECT_EQ(run.Trigger, "NONE");
  // Failed although the last command returned 0: the 3 before it is enough.
  EXPECT_TRUE(run.Failed);
  std::vector<std::string> commands;
  for (const THistoryCommand& command : run.Commands) commands.push_back(command.Command + "=" + std::to_string(command.Status));
  // Four commands ran but three are recorded; ECHO had no status. REXX shows that the run went on
  // after the failure.
  EXPECT_EQ(commands, (std::vector<std::string>{"exit 0=0", "exit 3=3", "REXX=0"}));
}

}  // namespace
