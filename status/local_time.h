#pragma once
// Local dates and times as tavcheck shows and reads them ("2024-01-10 23:30"), and the
// moment at which the local clock shows a given date and time.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/os2.h"

// "YYYY-MM-DD HH:MM", or with the separator given ('T' for JSON).
std::string DateTimeText(const os2::DATETIME& moment, char separator = ' ');
// The same for a minute number of the daemon's scale.
std::string MinuteText(std::int32_t minutes, char separator = ' ');
// "Sunday" .. "Saturday"; "day N" outside 0..6.
std::string WeekdayName(std::int32_t weekday);

// "YYYY-MM-DD HH:MM" (or with 'T'), a real date from 1996 on; the weekday is not filled.
std::optional<os2::DATETIME> ParseDateTime(std::string_view text);
// The first moment at which the local clock shows that minute; none when the clock skips
// it (the hour lost when summer time begins).
std::optional<os2::MOMENT> MomentOf(const os2::DATETIME& local);
