#pragma once
// TMaskEvent: due while any file matches a wildcard pattern; re-armed after each run.

#include <atomic>

#include "events/event.h"

class TMaskEvent : public TEvent {
 public:
  TMaskEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
             std::unique_ptr<TCommandList> commands, std::string mask,
             TNamedObjects objects = TNamedObjects::Made);

  std::int32_t GetType() const override { return evMask; }
  bool Test() override;
  std::string WatchedPath() const override { return Mask; }
  // A new file that matches, and the folder replaced; not a write to a match that stays.
  bool WokenBy(const std::string& name, os2::TFileChange change) const override;
  void AfterExecute() override;
  // The same pattern: the armed state is shared.
  void TakeOver(TEvent& old) override;

  std::string Mask;
  TArmed Armed;
};
