#pragma once
// When the time events will run: the time watcher's passes played through on the daemon's
// own Check, from a given start, against the last-run store kept in memory.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "events/event_list.h"
#include "platform/os2.h"

enum class TRunKind {
  OnTime,
  CatchUp,  // a start after its due minute, which lay before the daemon's start
  Late,     // a start after its due minute, which came later (a minute the clock skipped)
  Skipped,  // missed by more than the lateness: no start
};

struct TScheduledRun {
  os2::DATETIME At{};    // the local time of the pass that starts it, or that skips it
  std::int32_t Due = 0;  // the minute number it was due at
  TRunKind Kind = TRunKind::OnTime;
};

struct TEventSchedule {
  std::size_t Index = 0;       // of the event in its list
  std::int32_t LastRun = -1;   // in the last-run file before the start; -1: never
  std::int32_t Lateness = 0;   // how many minutes late a start may be
  bool Never = false;          // the event's window is empty: it can never become due
  std::vector<TScheduledRun> Runs;  // the starts, and the first few skips, in the order they happen
  std::size_t Starts = 0;
  std::size_t Skips = 0;       // all of them, also those not kept in Runs
  // The runs due one period after another from the last run, a whole period or more
  // before the first start (or skip): the daemon never looks back at them, it goes by the
  // start time of its file.
  std::size_t Missed = 0;
  std::int32_t FirstMissed = 0;
  std::int32_t LastMissed = 0;
};

// For every time event of the list, in list order: its last run and its next `count`
// starts of a daemon started at `start` (the start of a minute), within a horizon of at
// least ten years. The watcher asks Check 12 times a minute (every 5 s); each run takes
// no time and is recorded before it starts, as the daemon records it. Build the events
// with the clock at `start` and the last-run store in memory: this moves the events'
// next runs on and writes into the store.
std::vector<TEventSchedule> PlaySchedule(TEventList& events, os2::MOMENT start, std::size_t count);
