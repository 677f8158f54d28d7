#pragma once
// TRexxEvaluateThread, the REXX-evaluate watcher: it asks its EVALUATE events every 5 s
// whether they are due. All but the accepted types and the messages is TListThread's.

#include "sched/list_thread.h"

class TRexxEvaluateThread : public TListThread {
 public:
  // Keeps the EVALUATE events of events, in their order.
  explicit TRexxEvaluateThread(TEventList& events);
  ~TRexxEvaluateThread() override;

  bool Accept(std::int32_t type) const override;
};
