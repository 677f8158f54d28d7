// TTimeThread: the types it watches and its messages.

#include "sched/time_thread.h"

#include "events/last_run.h"

// Adds the evTime filter and an open last-run pass around each round of TListThread.
TTimeThread::TTimeThread(TEventList& events)
    : TListThread(str_InitializingTimeList, str_ShadowInTimeListCreated, str_TimeListInitialized,
                  str_TimeThreadStarted, str_TimeThreadEnded) {
  AddShadows(events);
}

// Waits here, while the running thread's virtual calls still reach this class.
TTimeThread::~TTimeThread() { WaitFor(); }

bool TTimeThread::Accept(std::int32_t type) const { return type == evTime; }

void TTimeThread::Pass() {
  // It needs a name: an unnamed temporary would be destroyed before TListThread::Pass began.
  const TLastRunPass keepOpen;
  TListThread::Pass();
}
