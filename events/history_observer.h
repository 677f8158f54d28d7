#pragma once
// THistoryObserver: hands every run that ended to the history writer, as a record that
// owns its texts.

#include "events/run_end.h"
#include "history/history_writer.h"

class THistoryObserver : public TRunObserver {
 public:
  explicit THistoryObserver(THistoryWriter& writer) : Writer(writer) {}
  void RunEnded(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome,
                std::chrono::system_clock::time_point ended) override;

 private:
  THistoryWriter& Writer;
};

// The history's record of a run.
THistoryRun HistoryRun(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome,
                       std::chrono::system_clock::time_point ended);
