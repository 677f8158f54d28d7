#pragma once
// The daemon's heartbeat in its namespace of named objects: an event semaphore that the
// main loop posts once a pass, so that a probe from outside (tavcheck --expect-daemon)
// can tell a daemon that answers from one that holds its place but no longer runs its
// loop (stopped, or stuck). A reader only watches the post count change; it never posts,
// resets or opens it. At 65,535 posts the count starts again from 0.

#include "os/semaphore.h"

inline constexpr const char* kHeartbeatName = "\\sem32\\Tarvonel\\Alive";

// The daemon's side; main thread only.
class THeartbeat {
 public:
  // Made at once; a heartbeat that cannot be made only leaves probes without an answer.
  THeartbeat();
  // One pass of the main loop.
  void Beat();

 private:
  TEventSem Sem;
};
