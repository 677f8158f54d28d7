#pragma once
// LoadEvents: reads the events file into the collection that owns every event, with the
// options it is given (read_options.h). A file that cannot be read, or one with a syntax
// error, comes back as the result's error; the events read before it are gone.

#include <string>

#include "config/events_text.h"
#include "config/read_options.h"

// The named file between str_ReadingConfiguration and str_ConfigurationRead (which an
// error leaves out).
TReadResult LoadEvents(const std::string& name, const TReadOptions& options);
// The same over a text already open or in memory (no messages of its own).
TReadResult ReadEvents(TEventsText& text, const TReadOptions& options);
