#pragma once
// TTimeEvent: TIME (a start moment and a period) and EVERY (a period from program start).
// Due while the current minute lies in [NextRun, NextRun + Lateness]; runs are remembered
// in the last-run store across restarts. The store and the clock are the ones the event
// is built with; they outlive it.

#include <atomic>
#include <cstdint>
#include <string>

#include "base/clock.h"
#include "events/event.h"
#include "events/last_run_store.h"

class TTimeEvent : public TEvent {
 public:
  enum class Kind { Time, Every };
  // arguments: the rest of the header line after the type word.
  TTimeEvent(Kind kind, std::string name, std::uint16_t group, std::string comment,
             std::int32_t priority, std::unique_ptr<TCommandList> commands, const std::string& arguments,
             TLastRunStore& lastRuns, const TClock& clock, TNamedObjects objects = TNamedObjects::Made);

  std::int32_t GetType() const override { return evTime; }
  // What one check found: due now; not due; or its window passed unrun, which skips that
  // run (and logs str_EventTreshed).
  enum class TCheckResult { Due, NotDue, Skipped };
  TCheckResult CheckTime();
  bool Check() override { return CheckTime() == TCheckResult::Due; }
  TRunOutcome Execute() override;
  // The same kind and arguments: the schedule goes on where the old one's checks left it
  // (the last-run file, which both read, holds the runs).
  void TakeOver(TEvent& old) override;
  // What Execute records before the run: now as the last run.
  void RecordRun();
  // How many windows passed unrun (each logged by its check); any thread may read it.
  std::uint64_t OverdueCount() const { return Overdue.load(std::memory_order_relaxed); }
  // NextRun as the last check left it, for other threads to read.
  std::int32_t NextRunMinute() const { return PublishedNextRun.load(std::memory_order_relaxed); }

  const Kind Form;
  const std::string Arguments;  // as the header gives them
  std::int32_t NextRun = 0;
  std::int32_t Period = 0;
  std::int32_t Lateness = 0;

 private:
  TCheckResult CheckWindow();

  TLastRunStore& LastRuns;
  const TClock& Clock;
  std::atomic<std::uint64_t> Overdue{0};
  std::atomic<std::int32_t> PublishedNextRun{0};
};
