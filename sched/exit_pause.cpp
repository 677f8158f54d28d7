// The waits on the exit semaphore: the exit stays visible and no loop spins.

#include "sched/exit_pause.h"

#include <algorithm>

using namespace os2;

namespace {
constexpr ULONG kStep = 1000;
}

bool PauseAfterFailedWait(TEventSem& exitSem, ULONG period) {
  for (ULONG left = period; left > 0;) {
    const ULONG step = std::min(left, kStep);
    if (exitSem.Handle == 0) exitSem.Open(kDaemonExitSemName);
    const APIRET rc = exitSem.Wait(step);
    if (rc == NO_ERROR) return true;
    // A wait that cannot even start would return at once again.
    if (rc != ERROR_TIMEOUT) DosSleep(step);
    left -= step;
  }
  return false;
}

bool WaitForExit(TEventSem& exitSem, ULONG period) {
  const APIRET rc = exitSem.Wait(period);
  if (rc == NO_ERROR) return true;
  return rc != ERROR_TIMEOUT && PauseAfterFailedWait(exitSem, period);
}
