#pragma once
// The last-run file of time events (named by SaveEvents): a 32-bit count, then one record
// per event name (length byte, the upper-cased name, the minute number of its last run).
// Each operation opens the file, works and closes it again, under one lock; during a pass
// the file stays open, unlocked, from one operation to the next.

#include <cstdint>
#include <string_view>

// The stored minute number of the name's last run; -1 when there is no record or the
// file cannot be used.
std::int32_t GetLastRun(std::string_view name);
// Stores the minute number in the name's record, appending a record when there is none.
// Failures are silent.
void SaveLastRun(std::string_view name, std::int32_t minutes);

// A pass over many time events: while one lives, the store keeps its file open between
// operations instead of opening and closing it for each (every operation still locks it,
// and finds a file that has lost its name replaced by the one that now has it). The file
// is closed when the last pass ends.
class TLastRunPass {
 public:
  TLastRunPass();
  ~TLastRunPass();
  TLastRunPass(const TLastRunPass&) = delete;
  TLastRunPass& operator=(const TLastRunPass&) = delete;
};
