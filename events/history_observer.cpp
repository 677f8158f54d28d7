// A run as the history records it: every command that has a status, in the order run.

#include "events/history_observer.h"

// Turns a finished run into a record with its own copies of the texts, so it can outlast the
// event. Failure is taken from the outcome, not worked out from the codes. RunEnded builds the
// record and submits it at once.
THistoryRun HistoryRun(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome,
                       std::chrono::system_clock::time_point ended) {
  THistoryRun run{.Event = event.Name,
                  .Group = static_cast<unsigned>(event.Group),
                  .Trigger = std::string(start.Trigger),
                  .Started = start.Started,
                  .Ended = ended,
                  .Failed = outcome.Failed(),
                  .Commands = {}};
  run.Commands.reserve(outcome.Statuses.size());
  // Commands without a status are already absent from Statuses, so nothing is filtered here.
  for (const TCommandStatus& status : outcome.Statuses) run.Commands.push_back({std::string(status.Text), status.Code});
  return run;
}

void THistoryObserver::RunEnded(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome,
                                std::chrono::system_clock::time_point ended) {
  Writer.Submit(HistoryRun(event, start, outcome, ended));
}
