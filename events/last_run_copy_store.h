#pragma once
// The last-run store of a tool that plays the daemon's checks through without leaving a
// trace: the operations read and change a copy of the last-run file (last_run_copy.h),
// through the same record code as the daemon's, and the file is never created, written or
// locked for writing. Passes change nothing.

#include <string>

#include "events/last_run_copy.h"
#include "events/last_run_records.h"

class TLastRunCopyStore final : public TLastRunRecords {
 public:
  explicit TLastRunCopyStore(std::string fileName) : FileName(std::move(fileName)) {}
  TLastRunCopyStore(const TLastRunCopyStore&) = delete;
  TLastRunCopyStore& operator=(const TLastRunCopyStore&) = delete;

  // What the first operation found of the file; None before it.
  TLastRunCopyState Found();

 private:
  TLastRunBytes& BeginOperation() REQUIRES(Lock) override;
  void EndOperation() REQUIRES(Lock) override;

  const std::string FileName;
  TLastRunCopy Copy GUARDED_BY(Lock);
};
