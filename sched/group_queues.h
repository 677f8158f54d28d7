#pragma once
// The request queues of the groups: one queue per group that has a thread, reached by
// group number. A watcher that finds an event due submits a request for it here.

#include <array>
#include <atomic>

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

// A mark written into group queues behind every request in them: it has the lowest
// priority, and requests of one priority are read oldest first. A group thread reads a
// request only once the run of the one before has ended, so when it reads the mark no run
// of a request written before it is still going on there; it then counts Left down. A
// reload frees the old events once the marks it wrote have all been read.
struct TQueueMark {
  std::atomic<int> Left{0};
};

// The request word of a mark; a request for an event has its group, 0..255.
inline constexpr os2::ULONG kMarkRequestWord = 0x100;

// Writes the mark into the group's queue and counts Left up; false when there is no queue
// or the write failed (Left is unchanged).
bool SubmitMark(unsigned group, TQueueMark& mark);
