#pragma once
// TTimeThread, the time watcher: it asks its TIME events every 5 s
// whether they are due. All but the accepted types, the messages and the last-run file
// kept open through each pass is TListThread's.

#include "events/last_run_store.h"
#include "sched/list_thread.h"

class TTimeThread : public TListThread {
 public:
  // Keeps the TIME events of events, in their order; lastRuns is the store they were
  // built with, and outlives the thread.
  TTimeThread(TEventList& events, TLastRunStore& lastRuns);
  ~TTimeThread() override;

  bool Accept(std::int32_t type) const override;
  // Every Check reads the last-run file: it stays open from the first to the last.
  void Pass() override;

 private:
  TLastRunStore& LastRuns;
};
