#pragma once
// The command line of tavcheck. The settings it shares with the daemon come first from
// the daemon's environment variables (Treshold, SaveEvents, DefaultFlagMode), then from
// the options, which override them.

#include <optional>
#include <string>
#include <vector>

#include "status/check_options.h"

// The options, or none with the reason in *error.
std::optional<TCheckOptions> ParseCheckOptions(const std::vector<std::string>& args, std::string* error);

extern const char* const kCheckUsage;
