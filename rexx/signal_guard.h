#pragma once
// TRexxSignalGuard: keeps the process's own signal actions across REXX runs. Regina
// installs handlers for SIGHUP, SIGINT and SIGTERM at every RexxStart and leaves SIGPIPE
// at its default after a host command; left in place, a hang-up would end the daemon,
// SIGTERM would no longer end it, Ctrl+C would halt the next procedure, and a closed
// standard output could kill it.

#include <cstddef>

// Held around each RexxStart. The first run to begin while no other is in progress saves
// the actions; the last one to end puts them back. While any run is in progress the
// interpreter's handlers stand, so a signal then halts a running procedure instead.
class TRexxSignalGuard {
 public:
  TRexxSignalGuard();
  ~TRexxSignalGuard();
  TRexxSignalGuard(const TRexxSignalGuard&) = delete;
  TRexxSignalGuard& operator=(const TRexxSignalGuard&) = delete;
};
