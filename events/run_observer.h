#pragma once
// TRunObserver: told when a run that nothing else nested starts and when it ends (metrics,
// the record of runs). Observers are called on the thread of the run, so they must be
// quick and safe to call from several group threads at once.

#include <string_view>

#include "events/event.h"

// When a run began: the wall clock (seconds since the epoch) to report it, and a clock
// that is never set to measure its length.
struct TRunStart {
  double Wall = 0;
  double Steady = 0;
};

class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  virtual void RunStarted(const TEvent& event, std::string_view trigger, const TRunStart& start) = 0;
  virtual void RunEnded(const TEvent& event, std::string_view trigger, const TRunOutcome& outcome,
                        const TRunStart& start) = 0;
};
