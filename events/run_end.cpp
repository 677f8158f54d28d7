// The beginning and the end of a run: its observers, and the failure hook for a failed one.

#include "events/run_end.h"

#include <chrono>

#include "exec/failure_hook.h"

// Tells the observers of a run's start and end, and hands a failed run to the failure hook.
// BeginRun reads the clocks once and returns them as a TRunStart, which the caller keeps and
// passes to EndRun when the run is over.
std::string_view TriggerWord(const TEvent& event) {
  switch (event.GetType()) {
    case evFlag:
      return "FLAG";
    case evSemaphore:
      return "SEMAPHORE";
    case evTime:
      return "TIME";
    case evMask:
      return "MASK";
    case evChange:
      return "CHANGE";
    case evEvaluate:
      return "EVALUATE";
    default:
      return "NONE";
  }
}

TRunStart BeginRun(const TEvent& event, std::string_view trigger, const TRunEndOptions& options) {
  const TRunStart start{trigger, std::chrono::system_clock::now(), std::chrono::steady_clock::now()};
  for (TRunObserver* observer : options.Observers) observer->RunStarted(event, start);
  return start;
}

void EndRun(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome, const TRunEndOptions& options) {
  const auto ended = std::chrono::system_clock::now();
  for (TRunObserver* observer : options.Observers) observer->RunEnded(event, start, outcome, ended);
  // The observers have been told by now, so a run reaches them whether it failed or not, and with
  // or without a hook.
  if (!outcome.Failed() || options.OnFailure.empty()) return;
  StartFailureHook(options.OnFailure, TFailedRun{event.Name, event.Group, start.Trigger, outcome.Failure()});
}
