#pragma once
// LoadEvents: reads the events file into the collection that owns every event.
// A file that cannot be read ends the process with the system's error number; a syntax
// error ends it with 1.

#include <memory>
#include <string>

#include "config/events_text.h"
#include "events/event_list.h"

std::unique_ptr<TEventList> LoadEvents(const std::string& name);
// The same over a text already in memory (no messages of its own).
std::unique_ptr<TEventList> ReadEvents(TEventsText& text);
