// TTimeThread: the types it watches and its messages.

#include "sched/time_thread.h"

TTimeThread::TTimeThread(TEventList& events, TLastRunStore& lastRuns)
    : TListThread(str_InitializingTimeList, str_ShadowInTimeListCreated, str_TimeListInitialized,
                  str_TimeThreadStarted, str_TimeThreadEnded),
      LastRuns(lastRuns) {
  AddShadows(events);
}

// Waits here, while this class's overrides and LastRuns are still intact for the running body.
TTimeThread::~TTimeThread() { WaitFor(); }

bool TTimeThread::Accept(std::int32_t type) const { return type == evTime; }

void TTimeThread::Pass() {
  // Lives until the base pass returns, so it spans every Check.
  const TLastRunPass keepOpen(LastRuns);
  TListThread::Pass();
}
