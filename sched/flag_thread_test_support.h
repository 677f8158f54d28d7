#pragma once
// Test hooks of the flag watcher: its pass time, and its folder watch.

#include "platform/folder_watch.h"
#include "platform/os2.h"
#include "sched/flag_thread.h"

class TListThreadTiming {
 public:
  static void SetPassTime(TListThread& thread, os2::ULONG ms) { thread.PassTime = ms; }
};

class TFlagThreadTesting {
 public:
  static os2::TFolderWatch* Watch(TFlagThread& thread) { return thread.Watch.get(); }
};

// So long that a pass after it would never be seen by a test: only news asks an event.
constexpr os2::ULONG kNoPoll = 3600 * 1000;
