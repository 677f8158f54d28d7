#pragma once
// DELAY: waits a number of milliseconds, or less when the daemon is told to stop.

#include <cstdint>

#include "exec/command_list.h"

class TDelayCommand : public TCommand {
 public:
  explicit TDelayCommand(std::int32_t milliseconds) : Milliseconds(milliseconds) {}
  TCommandStatus Execute() override;

  std::int32_t Milliseconds;  // -1: until the daemon stops
};
