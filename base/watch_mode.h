#pragma once
// How the flag watcher learns that files changed, chosen by TARVONEL_WATCH: "inotify"
// (also when unset or empty) watches the folders of its events besides its pass every
// 5 s; "poll" keeps to the pass alone. Read once at start, on the main thread.

enum class TWatchMode { Inotify, Poll };

extern TWatchMode WatchMode;

// Sets WatchMode from TARVONEL_WATCH (the value in any letter case). False for any other
// value, after a line on standard error that names it.
bool ReadWatchMode();
