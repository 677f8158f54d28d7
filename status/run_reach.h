#pragma once
// Which events a run of an event enters through RUN, as the daemon's RUN enters them: the
// first event of the name, directly or from the blocks of the events it enters, never one
// that is running in the same chain already, at most as deep as the daemon nests. Each
// entered time event records a run.

#include <cstddef>
#include <vector>

#include "events/event_list.h"

// For each event of the list, in list order: the indices of the events that its run
// enters, ascending; never the event itself.
std::vector<std::vector<std::size_t>> RunReach(const TEventList& events);
