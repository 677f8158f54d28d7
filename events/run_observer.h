#pragma once
// TRunObserver: told when a run that nothing else nested starts and when it ends (the
// record of runs, the metrics). Observers are called on the thread of the run, so they are
// quick (slow work goes to a thread of their own) and safe to call from several group
// threads at once; they outlive every thread that runs events.

#include <chrono>
#include <string_view>

#include "events/event.h"

// The beginning of one run: what triggered it, when by the wall clock (to report it), and
// when by a clock that nobody sets (to measure its length).
struct TRunStart {
  std::string_view Trigger;
  std::chrono::system_clock::time_point Started;
  std::chrono::steady_clock::time_point Steady;
};

class TRunObserver {
 public:
  virtual ~TRunObserver() = default;
  virtual void RunStarted(const TEvent& /*event*/, const TRunStart& /*start*/) {}
  // ended: the wall clock at the end.
  virtual void RunEnded(const TEvent& event, const TRunStart& start, const TRunOutcome& outcome,
                        std::chrono::system_clock::time_point ended) = 0;
};
