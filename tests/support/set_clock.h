#pragma once
// Test helper: a clock that shows what the test last set, for the parts that are given a
// clock (time events, tavcheck's schedule). Read and set from the test's thread only.

#include "base/clock.h"
#include "platform/os2.h"

namespace testing_support {

class TSetClock final : public TClock {
 public:
  os2::DATETIME Now() const override { return Shown; }
  void Set(const os2::DATETIME& moment) { Shown = moment; }

 private:
  os2::DATETIME Shown{};
};

}  // namespace testing_support
