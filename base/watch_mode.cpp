// TARVONEL_WATCH and the watch mode it chooses.

#include "base/watch_mode.h"

#include "base/environment.h"

TWatchMode WatchMode = TWatchMode::Inotify;

bool ReadWatchMode() {
  const int chosen = ChosenWord("TARVONEL_WATCH", {"inotify", "poll"});
  if (chosen < 0) return false;
  WatchMode = chosen == 0 ? TWatchMode::Inotify : TWatchMode::Poll;
  return true;
}
