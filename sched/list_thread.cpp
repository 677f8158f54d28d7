// The polling watchers' list, pass and loop.

#include "sched/list_thread.h"

#include "log/log.h"
#include "platform/os2.h"
#include "sched/exit_pause.h"
#include "sched/group_queues.h"
#include "sched/stack_size.h"
#include "sched/watchdog.h"

using namespace os2;

TListThread::TListThread(str_Type initMsg, str_Type shadowMsg, str_Type readyMsg, str_Type startMsg,
                         str_Type endMsg)
    : TThread(kStackSize),
      InitMsg(initMsg),
      ReadyMsg(readyMsg),
      ShadowMsg(shadowMsg),
      StartMsg(startMsg),
      EndMsg(endMsg) {
  ExitSem.Open(kDaemonExitSemName);
}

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

bool TListThread::WaitForNextPass() { return WaitForExit(ExitSem, PassTime); }

void TListThread::Pass() {
  ReportAlive(DosCurrentThreadId());
  for (TEvent* event = Shadows.FirstDue(); event != nullptr; event = Shadows.NextDue()) SubmitRequest(*event);
}
