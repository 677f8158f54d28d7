#pragma once
// The clock of tavcheck's time events: it shows the moment it was last told, so that the
// events are built at the daemon's start and checked at each pass of the simulated days.
// Only tavcheck's one thread reads and sets it.

#include "base/clock.h"
#include "platform/os2.h"

class TSimulatedClock final : public TClock {
 public:
  explicit TSimulatedClock(const os2::DATETIME& start) : Shown(start) {}
  os2::DATETIME Now() const override { return Shown; }
  void Show(const os2::DATETIME& moment) { Shown = moment; }

 private:
  os2::DATETIME Shown;
};
