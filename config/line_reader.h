#pragma once
// The line reader that every reader of the events file uses. The word splitter and the
// string helpers it uses come from base/text.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/events_text.h"

// The next line, cleaned: tabs to blanks, trimmed, the comment removed, trimmed again;
// counted in the text's LineNumber, also when the text has ended.
std::string ReadLine(TEventsText& file);
std::string TabsToSpaces(std::string_view s);
