#pragma once
// The daemon's exit semaphore as its threads see it: the name each thread opens, and the
// pause a thread's loop takes after a wait that failed at once, so that no loop spins.

#include "os/semaphore.h"
#include "platform/os2.h"

inline constexpr const char* kDaemonExitSemName = "\\sem32\\Tarvonel\\exit";

// Called after a wait that failed for a reason other than the time-out: waits on
// exitSem for period ms instead, in steps of at most a second, opening it again while it
// has no handle (the application may create it later) and sleeping where it cannot wait.
// True as soon as the exit semaphore is seen posted.
bool PauseAfterFailedWait(TEventSem& exitSem, os2::ULONG period);

// The wait between two passes of a polling loop: up to period ms on exitSem, followed by
// the pause above when it failed. True when the exit semaphore is posted.
bool WaitForExit(TEventSem& exitSem, os2::ULONG period);
