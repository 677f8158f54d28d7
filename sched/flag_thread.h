#pragma once
// TFlagThread, the flag watcher: it asks its FLAG, MASK and CHANGE events every 5 s
// whether they are due. All but the accepted types and the messages is TListThread's.

#include "sched/list_thread.h"

class TFlagThread : public TListThread {
 public:
  // Keeps the FLAG, MASK and CHANGE events of events, in their order.
  explicit TFlagThread(TEventList& events);
  ~TFlagThread() override;

  bool Accept(std::int32_t type) const override;
};
