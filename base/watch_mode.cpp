// TARVONEL_WATCH and the watch mode it chooses.

#include "base/watch_mode.h"

#include "base/environment.h"

TWatchMode WatchMode = TWatchMode::Inotify;

// A refused value leaves WatchMode as it was; the false comes from RefuseValue, which also writes
// the line.
bool ReadWatchMode() {
  const char* value = TarvonelVariable("TARVONEL_WATCH");
  if (value == nullptr || SameNoCase(value, "inotify")) {
    WatchMode = TWatchMode::Inotify;
    return true;
  }
  if (SameNoCase(value, "poll")) {
    WatchMode = TWatchMode::Poll;
    return true;
  }
  return RefuseValue("TARVONEL_WATCH", value, "inotify or poll");
}
