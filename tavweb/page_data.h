#pragma once
// Everything one answer shows, gathered afresh for each request: tavcheck's report with
// the daemon's status (the events file read through the daemon's reader, without named
// objects, against a copy of the last-run file), the latest runs of the history, of one
// event when the request asks for it, and the end of the log file.

#include <optional>
#include <string>

#include "history/history_reader.h"
#include "status/check.h"
#include "tavweb/log_tail.h"
#include "tavweb/web_options.h"

inline constexpr std::size_t kRecentRuns = 100;

struct TPageData {
  TCheckReport Report;
  std::string Filter;                 // the event the history is shown for; empty: all
  std::optional<TRecentRuns> Recent;  // none without a history
  std::string LogPath;                // empty: none given
  TLogTail Log;
  std::string GeneratedAt;            // local "YYYY-MM-DD HH:MM:SS"
};

// Called on the server's one thread only: the check sets the settings each time.
TPageData GatherPage(const TWebOptions& options, const std::string& filter);
