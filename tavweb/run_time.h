#pragma once
// The history's times ("2027-01-03T09:04:05.123Z", UTC) as the page shows them: in local
// time, and durations in words.

#include <cstdint>
#include <string>

// "2027-01-03 10:04:05" in the local time zone; the text itself when it is not of that form.
std::string LocalRunTime(const std::string& utc);
// "250 ms", "1.5 s", "2 min 5 s", "3 h 10 min".
std::string DurationText(std::int64_t milliseconds);
