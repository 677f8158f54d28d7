#pragma once
// What loads but will not do what its writer meant, each with its line: impossible times
// of day, time events that can never become due, conditions that can never yield YES,
// EXEC and REXX lines cut by the comment rule, RUN of an unknown event, watched files in
// folders that do not exist, two events of one name, programs not found on PATH, and
// STARTUP or CLEANUP with a trigger of their own. Paths and PATH are taken as this
// process sees them (the daemon's current directory and PATH may differ).

#include <cstdint>
#include <string>
#include <vector>

#include "status/checked_file.h"

struct TWarning {
  std::int32_t Line = 0;
  std::string Text;
};

// In line order; nothing for a file that did not load.
std::vector<TWarning> FindWarnings(const TCheckedFile& file);
