#pragma once
// The request queues of the groups: one queue per group that has a thread, reached by
// group number. A watcher that finds an event due submits a request for it here.

#include <array>

#include "events/event.h"
#include "os/queue.h"

// Indexed by group number; null for a group without a thread. Each entry is set and
// cleared by its group thread's constructor and destructor, which run while no watcher
// thread runs; every thread only reads the table otherwise.
extern std::array<TQueue*, 256> TarvonelQuery;

// Writes {request word = the event's group, length 4, address = the event, priority =
// its priority} into its group's queue. Nothing is copied or allocated; a request that
// cannot be written (no queue, a full one) is lost without report.
void SubmitRequest(TEvent& event);
