// The polling watchers' list, pass and loop.

#include "sched/list_thread.h"

#include "base/futex_waitv.h"
#include "log/log.h"
#include "platform/os2.h"
#include "sched/exit_pause.h"
#include "sched/group_queues.h"
#include "sched/stack_size.h"
#include "sched/watchdog.h"

using namespace os2;

// Polls a list of events and submits a request for each one found due. AddShadows fills the list
// with the events Accept picks, and Execute then alternates a pass with a wait of up to PassTime.
// The daemon's exit or Stop ends the loop between passes, never inside one.
TListThread::TListThread(str_Type initMsg, str_Type shadowMsg, str_Type readyMsg, str_Type startMsg,
                         str_Type endMsg)
    : TThread(kStackSize),
      InitMsg(initMsg),
      ReadyMsg(readyMsg),
      ShadowMsg(shadowMsg),
      StartMsg(startMsg),
      EndMsg(endMsg) {
  ExitSem.Open(kDaemonExitSemName);
  if (ExitSem.Handle != 0 && StopSem.Create("", 0, false) == NO_ERROR &&
      StopMux.Create("", ExitSem, kExitUser, WaitAnyAttributes()) == NO_ERROR &&
      StopMux.Add(StopSem, kStopUser) != NO_ERROR) {
    // A muxwait without StopSem would sleep through a stop, so it is dropped; handle 0 selects the
    // fallback in WaitForNextPass.
    DosCloseMuxWaitSem(StopMux.Handle);
    StopMux.Handle = 0;
  }
}

// Only waits: the exit or Stop must already have been signalled, or this blocks.
TListThread::~TListThread() { WaitFor(); }

bool TListThread::Accept(std::int32_t) const { return false; }

void TListThread::AddShadows(TEventList& events) {
  LogMessage(InitMsg);
  for (std::size_t i = 0; i < events.Count(); ++i) {
    TEvent* event = events.At(i);
    if (!Accept(event->GetType())) continue;
    Shadows.Add(event);
    LogMessage({event->Name}, ShadowMsg);
  }
  LogMessage(ReadyMsg);
}

void TListThread::Execute() {
  LogMessage(StartMsg);
  if (Shadows.Count() != 0) {
    do {
      Pass();
    } while (!WaitForNextPass());
  }
  LogMessage(EndMsg);
}

void TListThread::Stop() {
  // The flag covers the waits that do not include StopSem.
  StopAsked.store(true);
  StopSem.Post();
}

bool TListThread::WaitForNextPass() {
  // Without the muxwait a stop is seen once the wait has ended.
  if (StopMux.Handle == 0) return WaitForExit(ExitSem, PassTime) || StopAsked.load();
  StopMux.Wait(PassTime);
  const APIRET rc = StopMux.Status;
  // Either semaphore ends the loop, so the user value is not read.
  if (rc == NO_ERROR) return true;
  if (rc == ERROR_TIMEOUT) return false;
  return PauseAfterFailedWait(ExitSem, PassTime) || StopAsked.load();
}

void TListThread::Pass() {
  ReportAlive(DosCurrentThreadId());
  for (TEvent* event = Shadows.FirstDue(); event != nullptr; event = Shadows.NextDue()) SubmitRequest(*event);
}
