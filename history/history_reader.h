#pragma once
// What the run history says of each event, for a reader outside the daemon: opened
// read-only, never created, so that looking never changes what the daemon keeps.

#include <cstdint>
#include <string>
#include <vector>

#include "history/history_run.h"

struct TEventHistory {
  std::string Event;
  std::string LastStarted;      // the last run, as stored (ISO 8601 UTC)
  bool LastFailed = false;
  std::int64_t LastDurationMs = 0;
  std::string LastSuccess;      // when the last run that succeeded started; empty: never
  std::int64_t FailuresLastDay = 0;  // failed runs that started in the 24 hours before now
};

struct THistorySummary {
  std::string Error;  // why the database could not be read; empty when it was
  std::vector<TEventHistory> Events;  // by name
};

THistorySummary ReadHistorySummary(const std::string& path, THistoryTime now);
