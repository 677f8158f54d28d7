// The table of group queues and the one way requests enter them.

#include "sched/group_queues.h"

std::array<TQueue*, 256> TarvonelQuery{};

void SubmitRequest(TEvent& event) {
  TQueue* queue = TarvonelQuery[event.Group & 0xFF];
  if (queue == nullptr) return;
  queue->Write(4, &event, event.Group, static_cast<os2::BYTE>(event.GetPriority()));
}

bool SubmitMark(unsigned group, TQueueMark& mark) {
  TQueue* queue = TarvonelQuery[group & 0xFF];
  if (queue == nullptr) return false;
  // Counted first: the group thread may read the mark at once.
  mark.Left.fetch_add(1);
  if (queue->Write(4, &mark, kMarkRequestWord, 0) == os2::NO_ERROR) return true;
  mark.Left.fetch_sub(1);
  return false;
}
