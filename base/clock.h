#pragma once
// TClock: the local date and time as the parts that reckon with it read them. The daemon's
// parts are given SystemClock(); tavcheck gives its time events a clock it walks through
// the simulated days, and tests give theirs one that stands still.

#include "platform/os2.h"

class TClock {
 public:
  virtual ~TClock() = default;
  // The local date and time now; all zeros when the clock cannot be read.
  virtual os2::DATETIME Now() const = 0;
};

// The platform's clock (DosGetDateTime); it keeps no state and may be read from any thread.
const TClock& SystemClock();
