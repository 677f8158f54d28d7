#pragma once
// What happens when a run that nothing else nested begins and ends: the run's observers
// are told (the history of runs, for one), and a failed run starts the failure hook, when
// the daemon has one. The callers are those that start runs (a group thread, the start and
// the end of the daemon), so a RUN nested in a run is told through the run that holds it.

#include <string>
#include <string_view>
#include <vector>

#include "events/event.h"
#include "events/run_observer.h"

// What the daemon does at the end of a run, read once at start.
struct TRunEndOptions {
  std::string OnFailure;                 // the failure hook's command line; empty: none
  std::vector<TRunObserver*> Observers;  // told in this order
};

// The word for what an event of this type waits for, the trigger of its queued runs:
// FLAG, NONE, SEMAPHORE, TIME, MASK, CHANGE, EVALUATE.
std::string_view TriggerWord(const TEvent& event);

// A run of event with this trigger begins now; trigger must outlive the run.
TRunStart BeginRun(const TEvent& event, std::string_view trigger, const TRunEndOptions& options);

// The run of event that began at start ended with outcome.
void EndRun(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome, const TRunEndOptions& options);
