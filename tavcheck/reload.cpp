// tavcheck --reload: the daemon found by its guard, the signal, the wait for its record.

#include "tavcheck/reload.h"

#include <optional>

#include "os/reload_record.h"
#include "os/semaphore.h"
#include "platform/os2.h"
#include "status/check.h"

namespace {

constexpr const char* kRunningName = "\\sem32\\Tarvonel\\running";
constexpr os2::ULONG kLookPause = 50;  // ms between two looks at the record

// The process that holds the daemon's guard; 0 when none does.
os2::PID DaemonProcess() {
  TMutexSem guard;
  if (guard.Open(kRunningName) != os2::NO_ERROR) return 0;
  os2::PID pid = 0;
  os2::TID tid = 0;
  os2::ULONG count = 0;
  if (os2::DosQueryMutexSem(guard.Handle, &pid, &tid, &count) != os2::NO_ERROR) return 0;
  return pid;
}

}  // namespace

int RequestReload(std::string* said) {
  const os2::PID daemon = DaemonProcess();
  if (daemon == 0) {
    *said = "tavcheck: no daemon runs in this namespace of named objects; nothing was reloaded";
    return kExitNoDaemon;
  }
  const std::optional<TReloadCounts> before = ReadReloadCounts();
  if (!before) {
    *said = "tavcheck: the reload record of the daemon cannot be read; nothing was reloaded";
    return kExitNoDaemon;
  }
  if (const os2::APIRET rc = os2::SendReloadSignal(daemon); rc != os2::NO_ERROR) {
    *said = "tavcheck: the daemon (process " + std::to_string(daemon) + ") cannot be signalled (error " +
            std::to_string(rc) + "); nothing was reloaded";
    return kExitNoDaemon;
  }
  // As long as the daemon lives: a reload that reads a long file takes its time, and the
  // service manager bounds the wait (TimeoutSec=).
  for (;;) {
    const std::optional<TReloadCounts> now = ReadReloadCounts();
    if (now && now->Ended != before->Ended) {
      const std::string who = "the daemon (process " + std::to_string(daemon) + ")";
      if (now->Failed != before->Failed) {
        *said = "tavcheck: " + who + " refused its events file and runs on with the events it had; "
                "its log says why, in a line marked \"!\"";
        return kExitSyntaxError;
      }
      *said = "tavcheck: " + who + " reloaded its events file";
      return kExitLoaded;
    }
    if (DaemonProcess() != daemon) {
      *said = "tavcheck: the daemon (process " + std::to_string(daemon) + ") ended before its reload did";
      return kExitNoDaemon;
    }
    os2::DosSleep(kLookPause);
  }
}
