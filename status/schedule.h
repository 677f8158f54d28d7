#pragma once
// When the time events will run: the time watcher's passes played through on the daemon's
// own Check, from a given start, against the last-run store kept in memory, with the
// records that STARTUP and the RUN commands of running time events write on the way.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "events/event_list.h"
#include "events/last_run_store.h"
#include "platform/os2.h"
#include "status/checked_file.h"
#include "status/simulated_clock.h"

enum class TRunKind {
  OnTime,
  CatchUp,  // a start after its due minute, which lay before the daemon's start
  Late,     // a start after its due minute, which came later (a minute the clock skipped)
  Skipped,  // missed by more than the lateness: no start
  Startup,  // the event is STARTUP: the daemon runs it once as it starts
  ByRun,    // a RUN in the block of another event that runs then (or of one that it runs)
};

// The kind's name in the JSON report and the page: "on_time", "catch_up", "late",
// "skipped", "startup", "run".
const char* RunKindName(TRunKind kind);

struct TScheduledRun {
  os2::DATETIME At{};    // the local time of the pass that starts it, or that skips it
  std::int32_t Due = 0;  // the minute number it was due at (ByRun, Startup: the minute it runs)
  TRunKind Kind = TRunKind::OnTime;
  std::size_t By = 0;    // ByRun, Startup: the index in the list of the event whose run made this one
};

// What the event's record in the last-run file is: a run, or what the first check of an
// event without a record stores (one period and a minute before the next start), which
// looks like a run but is none. The file cannot tell; the record's minute and the events
// that may write it can.
enum class TRecordKind {
  None,              // no record
  Run,
  FirstCheck,        // no run could have written it: the event never ran
  RunOrFirstCheck,   // a first check's minute, but a RUN, STARTUP or another event of
                     // the same name may have written it as a run
};

struct TEventSchedule {
  std::size_t Index = 0;       // of the event in its list
  std::int32_t LastRun = -1;   // the record in the last-run file before the start; -1: none
  TRecordKind Record = TRecordKind::None;
  std::int32_t Lateness = 0;   // how many minutes late a start may be
  bool Never = false;          // the event's window is empty: its own trigger never starts it
  // A second event of a name: each of its runs is refused (the first has the event's
  // mutex), and still recorded as its run; its block never runs.
  bool Refused = false;
  std::vector<TScheduledRun> Runs;  // the starts, and the first few skips, in the order they happen
  std::size_t Starts = 0;
  std::size_t Skips = 0;       // all of them, also those not kept in Runs
  // The runs due one period after another from the last run, a whole period or more
  // before the first start (or skip): the daemon never looks back at them, it goes by the
  // start time of its file.
  std::size_t Missed = 0;
  std::int32_t FirstMissed = 0;
  std::int32_t LastMissed = 0;
  // The indices of the events whose blocks run this one through RUN (directly or through
  // other events), and so record its runs; in list order.
  std::vector<std::size_t> RunBy;
};

// For every time event of the list, in list order: its last run and its next `count`
// starts of a daemon started at `start` (the start of a minute), within a horizon of at
// least ten years. sources: the events' lines, one per event. The watcher asks Check 12
// times a minute (every 5 s). Each run takes no time and is recorded at the end of the
// pass that found it due, as are the records of the time events that its RUN commands
// reach: the group threads start their runs after the watcher has asked every event.
// STARTUP runs (and records) before the first pass. The events were built with clock
// showing `start` and with lastRuns, a store in memory: this walks clock on, moves the
// events' next runs on and writes into the store.
std::vector<TEventSchedule> PlaySchedule(TEventList& events, const std::vector<TEventSource>& sources,
                                         TSimulatedClock& clock, TLastRunStore& lastRuns, os2::MOMENT start,
                                         std::size_t count);
// The same play for every start and every skip from `start` up to the pass at `until`
// (both the starts of minutes), however many there are: what the daemon will do in that
// time, for a picture of it. Starts and Skips count what lies in the window.
std::vector<TEventSchedule> PlayWindow(TEventList& events, const std::vector<TEventSource>& sources,
                                       TSimulatedClock& clock, TLastRunStore& lastRuns, os2::MOMENT start,
                                       os2::MOMENT until);
