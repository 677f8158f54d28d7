#pragma once
// The daemon's last-run store: the last-run file itself. Each operation opens the file
// (creating it when missing), locks it against the operations of every other process,
// works and closes it again, under one lock of this process. While a pass is under way
// the file stays open, unlocked, between operations; each operation of a pass first makes
// sure that the name still reaches the kept file (one that was deleted, replaced or
// renamed away is left for the one that has the name now). The file is closed when the
// last pass ends.

#include <memory>
#include <optional>
#include <string>

#include "events/last_run_file.h"
#include "events/last_run_records.h"

class TLastRunFileStore final : public TLastRunRecords {
 public:
  explicit TLastRunFileStore(std::string fileName) : FileName(std::move(fileName)) {}
  TLastRunFileStore(const TLastRunFileStore&) = delete;
  TLastRunFileStore& operator=(const TLastRunFileStore&) = delete;

 private:
  void BeginPass() override;
  void EndPass() override;
  TLastRunBytes& BeginOperation() REQUIRES(Lock) override;
  void EndOperation() REQUIRES(Lock) override;

  const std::string FileName;
  int Passes GUARDED_BY(Lock) = 0;
  std::unique_ptr<TLastRunFile> Kept GUARDED_BY(Lock);   // while a pass is under way
  std::optional<TLastRunFile> OwnFile GUARDED_BY(Lock);  // an operation outside a pass
};
