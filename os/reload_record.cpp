// The reload record: made at the first reload, posted at the end of each.

#include "os/reload_record.h"

void TReloadRecord::Ended(bool failed) {
  if (EndedSem.Handle == 0) {
    EndedSem.Create(kReloadsEndedName, 0, false);
    FailedSem.Create(kReloadsFailedName, 0, false);
  }
  // At 65,535 posts both start again from 0; a reader waits for the ended count to change,
  // not to grow.
  if (EndedSem.Query() >= 65535 || FailedSem.Query() >= 65535) {
    EndedSem.Reset();
    FailedSem.Reset();
  }
  if (failed) FailedSem.Post();
  EndedSem.Post();
}

namespace {

// The post count of the named semaphore; 0 when it does not exist.
std::optional<os2::ULONG> CountOf(const char* name) {
  TEventSem sem;
  const os2::APIRET rc = sem.Open(name);
  if (rc == os2::ERROR_SEM_NOT_FOUND) return 0;
  if (rc != os2::NO_ERROR) return std::nullopt;
  const os2::ULONG count = sem.Query();
  if (sem.Status != os2::NO_ERROR) return std::nullopt;
  return count;
}

}  // namespace

std::optional<TReloadCounts> ReadReloadCounts() {
  // Ended first: the failure of a reload seen ended is counted already.
  const std::optional<os2::ULONG> ended = CountOf(kReloadsEndedName);
  const std::optional<os2::ULONG> failed = CountOf(kReloadsFailedName);
  if (!ended || !failed) return std::nullopt;
  return TReloadCounts{*ended, *failed};
}
