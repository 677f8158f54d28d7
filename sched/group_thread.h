#pragma once
// TGroupThread: the worker of one group. It owns the group's request queue and runs the
// queued events one at a time, highest priority first, until the daemon's exit
// semaphore is posted; then it runs what is still queued and ends.

#include <cstdint>
#include <memory>

#include "events/run_end.h"
#include "os/queue.h"
#include "os/semaphore.h"
#include "os/thread.h"
#include "platform/os2.h"

class TGroupThread : public TThread {
 public:
  // Muxwait user values: the group's ready semaphore and the exit semaphore.
  static constexpr os2::ULONG kReadyUser = 0xFFFFFFFEu;
  static constexpr os2::ULONG kExitUser = 0xFFFFFFFFu;

  // Creates the group's queue, semaphores and muxwait and publishes the queue in
  // TarvonelQuery; the thread is created suspended. Nothing is tested or logged. The end
  // of each run it runs is handled as runEnd says.
  explicit TGroupThread(unsigned group, TRunEndOptions runEnd = {});
  ~TGroupThread() override;

  void Execute() override;

  const std::uint8_t Group;

 private:
  friend class TGroupThreadTiming;

  // Waits up to WaitTime for a request or the exit; true when the exit semaphore ended it.
  bool WaitForRequest();
  // The thread can only see the exit through ReadyMux: as long as the exit semaphore is
  // not a member (it could not be opened or added), each pass tries again.
  void WatchExit();

  // Declared so that they are released in the order ReadySem, ExitSem, ReadyMux.
  TMuxWaitSem ReadyMux;
  TEventSem ExitSem;
  TEventSem ReadySem;
  std::unique_ptr<TQueue> Queue;
  const TRunEndOptions RunEnd;
  bool ExitWatched = false;     // the thread's own, once it runs
  os2::ULONG WaitTime = 5000;   // the longest wait for a request, ms
};
