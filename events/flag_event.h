#pragma once
// TFlagEvent: due while a flag file exists (or, written with "!", while it does not); the
// daemon reverses the flag before the run (pre-processing) or after it (post-processing).

#include "events/event.h"

class TFlagEvent : public TEvent {
 public:
  TFlagEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
             std::unique_ptr<TCommandList> commands, std::string flagFile, bool dueWhenPresent,
             bool preProcessing,
             TNamedObjects objects = TNamedObjects::Made);

  std::int32_t GetType() const override { return evFlag; }
  bool Test() override;
  std::string WatchedPath() const override { return FlagFile; }
  // Its own flag coming (or, with "!", going), and the folder replaced.
  bool WokenBy(const std::string& name, os2::TFileChange change) const override;
  void AfterExecute() override;
  // The same flag file, read the same way: the flag state is shared.
  void TakeOver(TEvent& old) override;

  std::string FlagFile;
  bool DueWhenPresent;
  bool PreProcessing;
  // Cleared by the flag watcher, set again by the group thread after the run.
  TArmed Armed;
};
