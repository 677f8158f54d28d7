// The entry of the tarvonel daemon: the output form, then the single-instance guard around
// the application.

#include "base/futex_waitv.h"
#include "base/output_settings.h"
#include "base/watch_mode.h"
#include "core/scheduler_app.h"
#include "log/log.h"
#include "log/messages.h"
#include "os/semaphore.h"
#include "platform/os2.h"
#include "rexx/rexx.h"

int main(int argc, char** argv) {
  // Before anything is opened and before any thread exists.
  os2::OpenClosedStandardStreams();
  os2::InitConsole();
  if (os2::CheckNamespaceVariable("tarvonel") != os2::NO_ERROR) return 1;
  RegisterRexxFunctions();
  // Before the first line: the identification text already follows the output form.
  if (!ReadOutputEnvironment()) return 1;
  if (!ReadWatchMode()) return 1;
  if (!ReadFutexWaitv()) return 1;

  TMutexSem debugMutex;
  debugMutex.Create("\\sem32\\debug", 0, false);
  WriteRaw(ScreenText(str_ProgramInfo), MessageSeverity(str_ProgramInfo));

  TMutexSem running;
  if (running.Create("\\sem32\\Tarvonel\\running", 0, true) != os2::NO_ERROR) {
    LogMessage(str_AlreadyRunning);
  } else {
    TSchedulerApp app(argc, argv);
    app.Run();
  }
  return 0;
}
