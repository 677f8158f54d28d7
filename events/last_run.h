#pragma once
// The last-run file of time events (named by SaveEvents): a 32-bit count, then one record
// per event name (length byte, the upper-cased name, the minute number of its last run).
// Each operation opens the file, works and closes it again, under one lock; during a pass
// the file stays open, unlocked, from one operation to the next.

#include <cstdint>
#include <string_view>

#include "platform/os2.h"

// The stored minute number of the name's last run; -1 when there is no record or the
// file cannot be used.
std::int32_t GetLastRun(std::string_view name);
// Stores the minute number in the name's record, appending a record when there is none.
// Failures are silent.
void SaveLastRun(std::string_view name, std::int32_t minutes);

// A pass over many time events: while one lives, the store keeps its file open between
// operations instead of opening and closing it for each (every operation still locks it,
// and works on the file that has the name when it starts: a kept file that was deleted,
// replaced or renamed away is left for the one that has the name now). The file is closed
// when the last pass ends. Operations on the copy in memory are not changed.
class TLastRunPass {
 public:
  TLastRunPass();
  ~TLastRunPass();
  TLastRunPass(const TLastRunPass&) = delete;
  TLastRunPass& operator=(const TLastRunPass&) = delete;
};

// Where the operations work. File: on the file, as the daemon does. Memory: on a copy of
// the file that is never created, written or locked for writing (see last_run_copy.h); the
// operations read and change the copy as they would the file. For a tool that plays the
// daemon's checks through without leaving a trace. Each switch takes a fresh copy.
enum class TLastRunStorage { File, Memory };
void SetLastRunStorage(TLastRunStorage storage);

// Kept in memory, what the first operation found of the file: it was read, it does not
// exist (the copy starts empty, as the daemon would create it), or it cannot be used, with
// the system's error (5 for a file that is not a regular file); nothing before the first
// operation, or on the file.
struct TLastRunCopyState {
  enum TKind { None, Read, Missing, Unusable } Kind = None;
  os2::APIRET Error = os2::NO_ERROR;
};
TLastRunCopyState LastRunCopyState();
