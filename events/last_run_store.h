#pragma once
// TLastRunStore: where time events keep the minute number of their last run across
// restarts. The daemon's store is the last-run file (last_run_file_store.h); a tool that
// plays the daemon's checks through without leaving a trace uses a copy of that file in
// memory (last_run_copy_store.h). Both answer alike, through the same record code
// (last_run_records.h). Every operation may be called from any thread.

#include <cstdint>
#include <string_view>

class TLastRunStore {
 public:
  virtual ~TLastRunStore() = default;

  // The stored minute number of the name's last run; -1 when there is no record or the
  // store cannot be used.
  virtual std::int32_t GetLastRun(std::string_view name) = 0;
  // Stores the minute number in the name's record, appending a record when there is none.
  // Failures are silent.
  virtual void SaveLastRun(std::string_view name, std::int32_t minutes) = 0;

 protected:
  friend class TLastRunPass;
  // Around a pass over many time events (TLastRunPass); a store may keep what it opened
  // between the operations of a pass. Passes may nest and overlap.
  virtual void BeginPass() {}
  virtual void EndPass() {}
};

// A pass over many time events: while one lives, the store may keep its file open
// between operations instead of opening and closing it for each.
class TLastRunPass {
 public:
  explicit TLastRunPass(TLastRunStore& store) : Store(store) { Store.BeginPass(); }
  ~TLastRunPass() { Store.EndPass(); }
  TLastRunPass(const TLastRunPass&) = delete;
  TLastRunPass& operator=(const TLastRunPass&) = delete;

 private:
  TLastRunStore& Store;
};
