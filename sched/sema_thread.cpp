// The semaphore watcher: its muxwait of SEMAPHORE events and its loop.

#include "sched/sema_thread.h"

#include "base/futex_waitv.h"
#include "events/semaphore_event.h"
#include "log/log.h"
#include "sched/exit_pause.h"
#include "sched/group_queues.h"
#include "sched/stack_size.h"
#include "sched/watchdog.h"

using namespace os2;

namespace {
constexpr ULONG kPassTime = 5000;
constexpr ULONG kLastPosition = 65534;
constexpr const char* kAllSemName = "\\sem32\\Tarvonel\\SemEvent\\AllSem";
}  // namespace

TSemaThread::TSemaThread(TEventList& events) : TThread(kStackSize) {
  ExitSem.Open(kDaemonExitSemName);
  AllSem.Create(kAllSemName, ExitSem, kExitUser, WaitAnyAttributes());
  LogMessage(str_InitializingSemaList);
  for (std::size_t i = 0; i < events.Count(); ++i) {
    TEvent* event = events.At(i);
    if (event->GetType() != evSemaphore) continue;
    // A member that cannot be added stays in the list unwatched.
    if (auto* semaphoreEvent = dynamic_cast<TSemaphoreEvent*>(event)) {
      AllSem.Add(semaphoreEvent->Sem, static_cast<ULONG>(Shadows.Count()));
    }
    Shadows.Add(event);
    LogMessage({event->Name}, str_ShadowInSemaListCreated);
  }
  LogMessage(str_SemaListInitialized);
}

TSemaThread::~TSemaThread() { WaitFor(); }

void TSemaThread::Execute() {
  LogMessage(str_SemaThreadStarted);
  if (Shadows.Count() != 0) {
    bool exitSeen = false;
    while (!exitSeen) exitSeen = Pass() || StopAsked.load();
  }
  LogMessage(str_SemaThreadEnded);
}

void TSemaThread::Stop() {
  StopAsked.store(true);
  // Added through the platform directly: AllSem's Status is the watcher's own.
  if (AllSem.Handle == 0 || StopSem.Create("", 0, true) != NO_ERROR) return;
  const SEMRECORD record{StopSem.Handle, kStopUser};
  DosAddMuxWaitSem(AllSem.Handle, &record);
}

bool TSemaThread::Pass() {
  ReportAlive(DosCurrentThreadId());
  const ULONG user = AllSem.Wait(kPassTime);
  const APIRET rc = AllSem.Status;
  if (rc == NO_ERROR) {
    if (user == kExitUser) return true;
    if (user <= kLastPosition) {
      // Check resets the event's semaphore, so later posts wake the next wait again.
      TEvent* event = Shadows.At(user);
      if (event != nullptr && event->Check()) SubmitRequest(*event);
    }
    return false;
  }
  if (rc == ERROR_TIMEOUT) return false;
  // AllSem could not be created, or a member is gone: wait on the exit semaphore alone.
  return PauseAfterFailedWait(ExitSem, kPassTime);
}
