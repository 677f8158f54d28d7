#pragma once
// What runs in this user's namespace of named objects (TARVONEL_NAMESPACE honoured): the
// daemon, the events running now (their event mutexes are owned) and the named event
// semaphores that exist. Read-only: nothing is created, opened or posted, and the namespace
// itself is neither made, locked against writers nor cleaned up.

#include <optional>
#include <string>
#include <vector>

#include "platform/os2.h"

struct TRunningEvent {
  std::string Name;
  os2::PID Pid = 0;  // the process that runs it
};

struct TNamedSemaphore {
  std::string Name;
  os2::ULONG Posts = 0;  // 0: reset
};

struct TDaemonStatus {
  std::string Namespace;  // the value of TARVONEL_NAMESPACE, empty for the default one
  os2::APIRET Error = os2::NO_ERROR;  // why the namespace cannot be looked at
  bool Running = false;
  os2::PID Pid = 0;
  std::vector<TRunningEvent> RunningEvents;
  std::vector<TNamedSemaphore> Semaphores;  // the daemon's own ones left out
  std::optional<os2::ULONG> Heartbeat;      // the post count of its heartbeat, once it has one
};

TDaemonStatus QueryDaemonStatus();

// Since when a running daemon runs, and its stage as its named objects tell it:
// "Startup" while STARTUP runs, "Cleanup" while CLEANUP runs, "Exit" once its stop
// semaphore is posted, else "Wait".
struct TDaemonLife {
  std::optional<os2::MOMENT> Since;  // when its process started
  std::string Stage;
};

// Of the daemon that status found running; looks at the namespace once more.
TDaemonLife QueryDaemonLife(const TDaemonStatus& status);

// Whether the daemon that status found running, at the stage life tells, still runs its
// main loop: its heartbeat moves within withinMs (the loop beats once a second). While
// STARTUP or CLEANUP runs, or the daemon ends, its main thread is busy with that, which
// counts as answering. Looks at the namespace every 100 ms meanwhile; false too when the
// daemon has ended.
bool DaemonAnswers(const TDaemonStatus& status, const TDaemonLife& life, os2::ULONG withinMs);
