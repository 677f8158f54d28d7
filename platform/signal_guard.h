#pragma once
// TRexxSignalGuard: keeps the process's own signal actions across calls into Regina.
// Regina installs handlers for SIGHUP, SIGINT and SIGTERM when a thread registers a
// function and at every RexxStart, and leaves SIGPIPE at its default after a host
// command; left in place, a hang-up would end the daemon, SIGTERM would no longer end
// it, Ctrl+C would halt the next procedure, and a closed standard output could kill it.

// Held around each registration and each RexxStart; guards nest. The first one taken
// while no other is held saves the actions, the last one released puts them back. While
// a run is in progress the interpreter's handlers stand, but the daemon blocks those
// signals in every thread, so none of them ever runs.
class TRexxSignalGuard {
 public:
  TRexxSignalGuard();
  ~TRexxSignalGuard();
  TRexxSignalGuard(const TRexxSignalGuard&) = delete;
  TRexxSignalGuard& operator=(const TRexxSignalGuard&) = delete;
};
