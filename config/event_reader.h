#pragma once
// ReadEvent: one event definition of the events file, its header checked word by word in
// a fixed order, its command block read, its object built and appended to the list.

#include "config/read_state.h"
#include "events/event_list.h"

// Reads from the current line; appends nothing when nothing but empty lines remain. False
// when the definition is bad or the text failed to be read: the error is in state.
bool ReadEvent(TReadState& state, TEventList& list);
