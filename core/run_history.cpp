// The run history's settings, read from the environment once at start.

#include "core/run_history.h"

#include <string>

#include "base/environment.h"
#include "base/number.h"
#include "log/log.h"

// Turns the environment into the history writer's options and passes the writer's errors to the
// log.
std::optional<THistoryOptions> HistorySettings() {
  const char* path = TarvonelVariable("TARVONEL_HISTORY");
  if (path == nullptr || *path == '\0') return std::nullopt;
  THistoryOptions options{.Path = path};
  std::int32_t days = 0;
  // "14" keeps 14 days; "0" parses but fails the last test, so the default in options stays.
  if (const char* text = TarvonelVariable("TARVONEL_HISTORY_DAYS"); text != nullptr && ParseNumber(text, days) && days > 0) {
    options.Days = days;
  }
  return options;
}

void ReportHistoryError(std::string_view text) { LogMessage({std::string(text)}, str_Error); }
