// The heartbeat: one post a pass, the count started again before it would overflow.

#include "os/heartbeat.h"

THeartbeat::THeartbeat() { Sem.Create(kHeartbeatName, 0, false); }

void THeartbeat::Beat() {
  if (Sem.Handle == 0) return;
  if (Sem.Post() == os2::ERROR_TOO_MANY_POSTS) {
    Sem.Reset();
    Sem.Post();
  }
}
