// The table of group queues and the one way requests enter them.

#include "sched/group_queues.h"

std::array<TQueue*, 256> TarvonelQuery{};

void SubmitRequest(TEvent& event) {
  TQueue* queue = TarvonelQuery[event.Group & 0xFF];
  if (queue == nullptr) return;
  queue->Write(4, &event, event.Group, static_cast<os2::BYTE>(event.GetPriority()));
}
