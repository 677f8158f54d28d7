// DELAY waits on the daemon's exit semaphore with the delay as time-out, so that no delay
// holds up the shutdown. It waits on the external stop semaphore as well: a stop asked
// for while STARTUP runs (exittav, SIGTERM) posts only that one until STARTUP has ended,
// and would otherwise leave a DELAY of STARTUP to run its full time.

#include "exec/delay_command.h"

#include "log/log.h"
#include "os/semaphore.h"

namespace {
constexpr const char* kExitSemName = "\\sem32\\Tarvonel\\exit";
constexpr const char* kExternalExitSemName = "\\sem32\\Tarvonel\\External.Exit";
}  // namespace

TCommandStatus TDelayCommand::Execute() {
  LogMessage({Milliseconds}, str_DelayStart);
  {
    const auto time = static_cast<os2::ULONG>(Milliseconds);
    TEventSem exitSem;
    exitSem.Open(kExitSemName);
    TEventSem stopSem;
    TMuxWaitSem either;
    if (stopSem.Open(kExternalExitSemName) == os2::NO_ERROR &&
        either.Create("", exitSem, 0, os2::DCMW_WAIT_ANY) == os2::NO_ERROR && either.Add(stopSem, 1) == os2::NO_ERROR) {
      either.Wait(time);
    } else {
      exitSem.Wait(time);
    }
  }
  LogMessage(str_DelayEnd);
  return {};
}
