#pragma once
// The command line of tavcheck. The settings it shares with the daemon come first from
// the daemon's environment variables (Treshold, SaveEvents, DefaultFlagMode), then from
// the options, which override them.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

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

// The options, or none with the reason in *error.
std::optional<TCheckOptions> ParseCheckOptions(const std::vector<std::string>& args, std::string* error);

extern const char* const kCheckUsage;
