// The copy in memory as a last-run store.

#include "events/last_run_copy_store.h"

TLastRunCopyState TLastRunCopyStore::Found() {
  const TLock hold(Lock);
  return Copy.Found();
}

TLastRunBytes& TLastRunCopyStore::BeginOperation() {
  Copy.Begin(FileName);
  return Copy;
}

void TLastRunCopyStore::EndOperation() { Copy.End(); }
