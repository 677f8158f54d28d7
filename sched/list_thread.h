#pragma once
// TListThread: the common body of the three polling watchers. Each keeps the events of
// the types it accepts (their shadows), asks every one of them once per pass whether it
// is due, submits the due ones to their groups' queues and waits 5 s for the next pass.

#include <atomic>
#include <cstdint>

#include "events/event_list.h"
#include "log/messages.h"
#include "os/semaphore.h"
#include "os/thread.h"
#include "platform/os2.h"

class TListThread : public TThread {
 public:
  ~TListThread() override;

  void Execute() override;
  // One pass: the liveness report, then Check of every shadow once, in list order, and
  // a request for each one that is due, in the same order.
  virtual void Pass();
  // The event types this watcher keeps; none here.
  virtual bool Accept(std::int32_t type) const;
  // Ends the loop at its next wait as the exit semaphore does, without the daemon's exit
  // (a reload stops the watchers while the group threads go on). Any thread.
  virtual void Stop();

  TShadowList Shadows;
  TEventSem ExitSem;
  const str_Type InitMsg, ReadyMsg, ShadowMsg, StartMsg, EndMsg;

 protected:
  // Opens the exit semaphore; the list is filled by AddShadows.
  TListThread(str_Type initMsg, str_Type shadowMsg, str_Type readyMsg, str_Type startMsg, str_Type endMsg);
  // Called by each subclass's constructor once its Accept is in force (a virtual call
  // from this class's constructor would reach this class's Accept).
  void AddShadows(TEventList& events);
  // The wait between two passes: up to PassTime ms on the exit semaphore. True when the
  // exit semaphore is posted.
  virtual bool WaitForNextPass();

  os2::ULONG PassTime = 5000;  // ms
  std::atomic<bool> StopAsked{false};

 private:
  friend class TListThreadTiming;

  static constexpr os2::ULONG kExitUser = 0;
  static constexpr os2::ULONG kStopUser = 1;
  // Declared so that they are released in the order StopMux, StopSem. Both are private:
  // nothing in the namespace of named objects changes.
  TEventSem StopSem;
  TMuxWaitSem StopMux;  // the exit semaphore and StopSem; no handle when it cannot be made
};
