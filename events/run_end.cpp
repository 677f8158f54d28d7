// The start and end of a run: the observers, and the failure hook for a failed one.

#include "events/run_end.h"

#include "exec/failure_hook.h"
#include "platform/os2.h"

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
  const TRunStart start{os2::WallSeconds(), os2::SteadySeconds()};
  for (TRunObserver* observer : options.Observers) observer->RunStarted(event, trigger, start);
  return start;
}

void EndRun(const TEvent& event, std::string_view trigger, const TRunOutcome& outcome,
            const TRunEndOptions& options, const TRunStart& start) {
  for (TRunObserver* observer : options.Observers) observer->RunEnded(event, trigger, outcome, start);
  if (!outcome.Failed() || options.OnFailure.empty()) return;
  StartFailureHook(options.OnFailure, TFailedRun{event.Name, event.Group, trigger, outcome.Failure()});
}
