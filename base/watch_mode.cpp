// TARVONEL_WATCH and the watch mode it chooses.

#include "base/watch_mode.h"

#include <cstdlib>
#include <string>

#include "base/text.h"
#include "platform/os2.h"

TWatchMode WatchMode = TWatchMode::Inotify;

bool ReadWatchMode(const char* program) {
  const char* value = std::getenv("TARVONEL_WATCH");
  const std::string chosen = UpperCase(value != nullptr ? value : "");
  if (chosen.empty() || chosen == "INOTIFY") {
    WatchMode = TWatchMode::Inotify;
    return true;
  }
  if (chosen == "POLL") {
    WatchMode = TWatchMode::Poll;
    return true;
  }
  const std::string line = std::string(program) + ": the environment variable TARVONEL_WATCH is invalid: it is \"" +
                           value + "\"; only \"inotify\" and \"poll\" are allowed\n";
  os2::DosPutMessage(2, static_cast<os2::ULONG>(line.size()), line.data());
  return false;
}
