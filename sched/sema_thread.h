#pragma once
// TSemaThread: the semaphore watcher. It waits on one muxwait that holds the exit
// semaphore and the semaphore of every SEMAPHORE event, so that a post by any process
// wakes it at once, and submits the event whose semaphore was posted.

#include <atomic>

#include "events/event_list.h"
#include "os/semaphore.h"
#include "os/thread.h"
#include "platform/os2.h"

class TSemaThread : public TThread {
 public:
  // The muxwait user value of the exit semaphore; an event's value is its position.
  static constexpr os2::ULONG kExitUser = 0xFFFFFFFFu;

  explicit TSemaThread(TEventList& events);
  ~TSemaThread() override;

  void Execute() override;
  // Ends the loop at its next wait as the exit semaphore does, without the daemon's exit
  // (a reload). The edit of AllSem wakes the wait; any thread.
  void Stop();
  // One pass: the liveness report and one wait of up to 5 s on AllSem; a posted event
  // whose Check answers true is submitted. True when the wait saw the exit semaphore.
  bool Pass();

  // Declared so that they are released in the order AllSem, StopSem, ExitSem, Shadows.
  TShadowList Shadows;
  TEventSem ExitSem;

 private:
  static constexpr os2::ULONG kStopUser = 0xFFFFFFFEu;
  // Private and posted, added to AllSem by Stop only: until a reload the muxwait is as it was.
  TEventSem StopSem;
  std::atomic<bool> StopAsked{false};

 public:
  TMuxWaitSem AllSem;
};
