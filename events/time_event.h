#pragma once
// TTimeEvent: TIME (a start moment and a period) and EVERY (a period from program start).
// Due while the current minute lies in [NextRun, NextRun + Lateness]; runs are remembered
// in the last-run file across restarts.

#include "events/event.h"

class TTimeEvent : public TEvent {
 public:
  enum class Kind { Time, Every };
  // arguments: the rest of the header line after the type word.
  TTimeEvent(Kind kind, std::string name, std::uint16_t group, std::string comment,
             std::int32_t priority, std::unique_ptr<TCommandList> commands, const std::string& arguments);

  std::int32_t GetType() const override { return evTime; }
  bool Check() override;
  void Execute() override;
  // What Execute records before the run: now as the last run.
  void RecordRun();

  std::int32_t NextRun = 0;
  std::int32_t Period = 0;
  std::int32_t Lateness = 0;
};
