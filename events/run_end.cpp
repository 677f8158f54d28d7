// The end of a run: the failure hook for a failed one.

#include "events/run_end.h"

#include "exec/failure_hook.h"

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

void EndRun(const TEvent& event, std::string_view trigger, const TRunOutcome& outcome,
            const TRunEndOptions& options) {
  if (!outcome.Failed() || options.OnFailure.empty()) return;
  StartFailureHook(options.OnFailure, TFailedRun{event.Name, event.Group, trigger, outcome.Failure()});
}
