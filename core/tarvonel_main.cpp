// The entry of the tarvonel daemon: the output form, then the single-instance guard around
// the application.

#include <string>

#include "base/environment.h"
#include "base/futex_waitv.h"
#include "base/output_settings.h"
#include "base/watch_mode.h"
#include "core/scheduler_app.h"
#include "log/log.h"
#include "log/messages.h"
#include "os/semaphore.h"
#include "platform/os2.h"
#include "rexx/rexx.h"

namespace {

constexpr const char* kRunningName = "\\sem32\\Tarvonel\\running";

// Only a guard held by another instance means that one runs. Any other failure (a
// namespace that is refused or cannot be mapped, a table that is full) is said on
// standard error, and the exit code is the system's error number, so that a service
// manager sees a start that failed.
int CannotStart(os2::APIRET rc) {
  const char* meaning = os2::ErrorMeaning(rc);
  const std::string line = std::string("tarvonel: the single-instance guard ") + kRunningName +
                           " cannot be created (error " + std::to_string(rc) +
                           (meaning != nullptr ? std::string(": ") + meaning : std::string()) +
                           "); the daemon does not start\n";
  os2::WriteStandardError(line);
  return rc > 0 && rc < 256 ? static_cast<int>(rc) : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything is opened and before any thread exists.
  os2::OpenClosedStandardStreams();
  os2::InitConsole();
  os2::WatchReloadSignal();
  if (os2::CheckNamespaceVariable("tarvonel") != os2::NO_ERROR) return 1;
  RegisterRexxFunctions();
  // Before the first line: the identification text already follows the output form.
  if (!ReadOutputEnvironment()) return 1;
  if (!ReadWatchMode()) return 1;
  if (!ReadFutexWaitv()) return 1;
  // As process 1 of a container, or as a subreaper when asked, the processes that a
  // started program leaves behind are handed to the daemon; they are reaped from the start.
  const int subreaper = ChosenWord("TARVONEL_SUBREAPER", {"0", "1"});
  if (subreaper < 0) return 1;
  if (const os2::APIRET reaper = os2::StartOrphanReaper(subreaper == 1); reaper != os2::NO_ERROR) {
    os2::WriteStandardError("tarvonel: the orphan reaper cannot start (error " + std::to_string(reaper) +
                            "); the daemon does not start\n");
    return 1;
  }

  TMutexSem debugMutex;
  debugMutex.Create("\\sem32\\debug", 0, false);
  WriteRaw(ScreenText(str_ProgramInfo), MessageSeverity(str_ProgramInfo));

  TMutexSem running;
  int exitCode = 0;
  const os2::APIRET rc = running.Create(kRunningName, 0, true);
  if (rc == os2::ERROR_DUPLICATE_NAME) {
    LogMessage(str_AlreadyRunning);
  } else if (rc != os2::NO_ERROR) {
    return CannotStart(rc);
  } else {
    TSchedulerApp app(argc, argv);
    app.Run();
    exitCode = app.ExitCode();
  }
  return exitCode;
}
