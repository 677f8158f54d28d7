#pragma once
// The run history's settings: TARVONEL_HISTORY names the database (none: no history),
// TARVONEL_HISTORY_DAYS how many days of runs it keeps (default 30; a value that is not a
// number above 0 leaves the default).

#include <optional>

#include "history/history_writer.h"

std::optional<THistoryOptions> HistorySettings();

// The writer's report: an error line in the log.
void ReportHistoryError(std::string_view text);
