// The platform's clock behind TClock.

#include "base/clock.h"

namespace {

class TSystemClock final : public TClock {
 public:
  os2::DATETIME Now() const override {
    os2::DATETIME now{};
    if (os2::DosGetDateTime(&now) != os2::NO_ERROR) now = os2::DATETIME{};
    return now;
  }
};

// Constant-initialised and without state, so it is usable before main and after exit.
constinit const TSystemClock System;

}  // namespace

const TClock& SystemClock() { return System; }
