#pragma once
// What one check is asked for: the files, the settings it shares with the daemon (each
// one given here overrides the daemon's environment variable: Treshold, SaveEvents), the
// start of the schedule and how much of it, and whether the daemon's status is wanted.
// tavcheck fills it from its command line; the status page from its own.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/os2.h"

struct TCheckOptions {
  std::string EventsFile = "events.tav";
  std::optional<std::string> LastRunFile;   // SaveEvents
  std::optional<std::string> History;       // TARVONEL_HISTORY
  std::optional<std::int32_t> Treshold;
  std::optional<os2::DATETIME> At;          // none: now
  std::size_t Next = 5;
  bool Json = false;
  bool Status = false;
  bool ExpectDaemon = false;  // the exit status says only whether a daemon runs
  bool Strict = false;
  bool Reload = false;  // the strict check, then the daemon reads its file anew
  bool Help = false;
};

inline constexpr std::size_t kMostStarts = 1000;
