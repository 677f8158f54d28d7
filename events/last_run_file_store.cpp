// The last-run file as the daemon's store: a file of its own for an operation outside a
// pass, the kept file during one.

#include "events/last_run_file_store.h"

void TLastRunFileStore::BeginPass() {
  const TLock hold(Lock);
  ++Passes;
}

void TLastRunFileStore::EndPass() {
  const TLock hold(Lock);
  if (--Passes == 0) Kept.reset();
}

TLastRunBytes& TLastRunFileStore::BeginOperation() {
  if (Passes == 0) return OwnFile.emplace(FileName);
  if (!Kept || !Kept->Relock()) Kept = std::make_unique<TLastRunFile>(FileName);
  return *Kept;
}

void TLastRunFileStore::EndOperation() {
  // A file of its own is closed, and unlocked with that; the kept file stays open for the
  // next operation of the pass.
  if (OwnFile) OwnFile.reset();
  else Kept->Unlock();
}
