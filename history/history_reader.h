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

// One run as the history keeps it, for a list of the latest runs.
struct TRecentRun {
  std::string Event;
  std::int64_t Group = 0;
  std::string Trigger;
  std::string Started;  // as stored (ISO 8601 UTC)
  std::string Ended;
  bool Failed = false;
  std::int64_t DurationMs = 0;
};

struct TRecentRuns {
  std::string Error;  // why the database could not be read; empty when it was
  std::vector<TRecentRun> Runs;  // the latest first
};

// The latest `limit` runs, of the one event named `event` (compared exactly) when it is
// not empty.
TRecentRuns ReadRecentRuns(const std::string& path, std::size_t limit, const std::string& event);
