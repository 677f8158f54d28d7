#pragma once
// Text put into HTML: what comes from the events file, the log or the history is outside
// input, and goes into the page only through these.

#include <string>
#include <string_view>

// The text in UTF-8 (code page 866 taken as such) with & < > " ' as character references:
// safe in element content and in quoted attribute values.
std::string Html(std::string_view text);
