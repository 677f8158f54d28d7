#pragma once
// ReadEvent: one event definition of the events file, its header checked word by word in
// a fixed order, its command block read, its object built and appended to the list.

#include "config/events_text.h"
#include "events/event_list.h"

// Reads from the current line; appends nothing only when nothing but empty lines remain.
// A bad header ends the process through ConfigError.
void ReadEvent(TEventsText& file, TEventList& list);
