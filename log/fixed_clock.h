#pragma once
// Test helper: while the object lives, the platform's clock shows one fixed time of day,
// so that log lines can be compared byte for byte.

#include "platform/os2.h"

class TFixedClock {
 public:
  TFixedClock(os2::BYTE hours, os2::BYTE minutes, os2::BYTE seconds) {
    Now.hours = hours;
    Now.minutes = minutes;
    Now.seconds = seconds;
    Now.day = 1;
    Now.month = 6;
    Now.year = 2024;
    Now.weekday = 6;
    os2::SetDateTimeForTesting(&Now);
  }
  ~TFixedClock() { os2::SetDateTimeForTesting(nullptr); }
  TFixedClock(const TFixedClock&) = delete;
  TFixedClock& operator=(const TFixedClock&) = delete;

 private:
  os2::DATETIME Now{};
};
