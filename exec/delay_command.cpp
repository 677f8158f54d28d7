// DELAY waits on the daemon's exit semaphore with the delay as time-out, so that no delay
// holds up the shutdown.

#include "exec/delay_command.h"

#include "log/log.h"
#include "os/semaphore.h"

namespace {
constexpr const char* kExitSemName = "\\sem32\\Tarvonel\\exit";
}

void TDelayCommand::Execute() {
  LogMessage({Milliseconds}, str_DelayStart);
  {
    TEventSem exitSem;
    exitSem.Open(kExitSemName);
    exitSem.Wait(static_cast<os2::ULONG>(Milliseconds));
  }
  LogMessage(str_DelayEnd);
}
