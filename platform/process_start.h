#pragma once
// When a process started, as a reader of /proc sees it: for a status display that says
// since when a daemon runs.

#include <optional>

#include "platform/os2.h"

namespace os2 {

// The moment (seconds since the epoch) at which process pid started; none when it does not
// exist or /proc cannot tell.
std::optional<MOMENT> ProcessStartMoment(PID pid);

}  // namespace os2
