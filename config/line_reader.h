#pragma once
// The line reader that every reader of the events file uses. The word splitter and the
// string helpers it uses come from base/text.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/events_text.h"

// Counts every ReadLine, also the one at the end of the file; never reset.
extern std::int32_t LineNumber;

// The next line, cleaned: tabs to blanks, trimmed, the comment removed, trimmed again.
std::string ReadLine(TEventsText& file);
std::string TabsToSpaces(std::string_view s);
