#pragma once
// The records of the last-run file, the same over the file and over its copy in memory:
// a 32-bit count, then one record per event name (length byte, the upper-cased name, the
// minute number of its last run). The file's own error rules hold: a file of one to three
// bytes is unusable, an empty one is taken as missing, a record that runs past the end
// ends the lookup (no later name is found, nothing can be appended), a read that fails
// yields zeros. What the lookups learn of the record positions is kept between operations
// while the bytes stay as they were (last_run_index.h), so an operation reads Count and
// the one record it needs.

#include <cstdint>
#include <string>
#include <string_view>

#include "events/last_run_bytes.h"
#include "events/last_run_index.h"
#include "events/last_run_store.h"
#include "platform/thread_annotations.h"

class TLastRunRecords : public TLastRunStore {
 public:
  std::int32_t GetLastRun(std::string_view name) final;
  void SaveLastRun(std::string_view name, std::int32_t minutes) final;

 protected:
  TLastRunRecords() = default;
  ~TLastRunRecords() override = default;

  // Called with Lock held, around each operation: the bytes it works on, opened and locked
  // for it (Usable() false when they cannot be used), and their release afterwards.
  virtual TLastRunBytes& BeginOperation() REQUIRES(Lock) = 0;
  virtual void EndOperation() REQUIRES(Lock) = 0;

  // Serialises the operations of all threads and guards what the implementations keep.
  TMutex Lock;

 private:
  friend class TLastRunOperation;
  TLastRunIndex Index GUARDED_BY(Lock);
};
