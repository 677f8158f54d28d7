#pragma once
// Each event in plain words: its trigger with the timing the daemon really uses, and its
// commands as the daemon will run them (after the comment rule has cut them).

#include <cstdint>
#include <string>
#include <vector>

#include "events/event.h"
#include "status/checked_file.h"

// "15 minutes", "1 day 2 hours".
std::string DurationText(std::int32_t minutes);
// Reads the event as it was built; ask it before the schedule moves its next run on.
std::string TriggerText(const TEvent& event, const TEventSource& source);
// One line per command; the lines of an inline REXX procedure follow it, indented.
std::vector<std::string> CommandLines(const TEventSource& source);
