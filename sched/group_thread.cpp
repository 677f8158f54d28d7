// The group thread: liveness report, no-wait read, run the event, and the wait on the
// group's muxwait (a request arrived, or the exit) when the queue is empty.

#include "sched/group_thread.h"

#include <string>

#include "base/futex_waitv.h"
#include "events/event.h"
#include "log/log.h"
#include "sched/exit_pause.h"
#include "sched/group_queues.h"
#include "sched/stack_size.h"
#include "sched/watchdog.h"

using namespace os2;

namespace {

constexpr const char* kQueuePrefix = "\\queues\\Tarvonel\\query.";
constexpr const char* kReadyPrefix = "\\sem32\\Tarvonel\\Queue\\Ready.";
constexpr const char* kMuxInfix = "mux.";

}  // namespace

TGroupThread::TGroupThread(unsigned group, TRunEndOptions runEnd)
    : TThread(kStackSize),
      Group(static_cast<std::uint8_t>(group)),
      Queue(std::make_unique<TQueue>()),
      RunEnd(std::move(runEnd)) {
  const std::string number = std::to_string(Group);
  ReadySem.Create(kReadyPrefix + number, 0, false);
  Queue->Create(kQueuePrefix + number, QUE_PRIORITY | QUE_CONVERT_ADDRESS);
  TarvonelQuery[Group] = Queue.get();
  // The queue posts ReadySem on every write.
  Queue->SetNotifySem(&ReadySem);
  ReadyMux.Create(kReadyPrefix + std::string(kMuxInfix) + number, ReadySem, kReadyUser, WaitAnyAttributes());
  ExitSem.Open(kDaemonExitSemName);
  ExitWatched = ReadyMux.Add(ExitSem, kExitUser) == NO_ERROR;
}

TGroupThread::~TGroupThread() {
  WaitFor();
  // The entry is cleared with the queue, so that no later request reaches a freed queue.
  if (TarvonelQuery[Group] == Queue.get()) TarvonelQuery[Group] = nullptr;
  Queue.reset();
}

void TGroupThread::Execute() {
  LogMessage({Group}, str_GroupThreadStarted);
  // Once the exit is seen the thread still runs every queued request and ends at the
  // first read that finds the queue empty.
  bool exitSeen = false;
  for (;;) {
    ReportAlive(DosCurrentThreadId());
    ULONG count = 0;
    void* data = nullptr;
    ULONG requestWord = 0;
    BYTE priority = 0;
    if (Queue->Read(count, data, requestWord, 0, DCWW_NOWAIT, priority) == NO_ERROR) {
      if (requestWord == kMarkRequestWord) {
        // The last touch of the mark: its owner may free it at once.
        static_cast<TQueueMark*>(data)->Left.fetch_sub(1);
      } else if (data != nullptr) {
        // A queued run was started by what its event waits for.
        TEvent& event = *static_cast<TEvent*>(data);
        const TRunStart start = BeginRun(event, TriggerWord(event), RunEnd);
        EndRun(event, start, event.Execute(), RunEnd);
      }
      ReadySem.Reset();
      continue;
    }
    if (exitSeen) break;
    exitSeen = WaitForRequest();
  }
  LogMessage({Group}, str_GroupThreadEnded);
}

bool TGroupThread::WaitForRequest() {
  WatchExit();
  const ULONG user = ReadyMux.Wait(WaitTime);
  const APIRET rc = ReadyMux.Status;
  if (rc == NO_ERROR) {
    // A post of the ready semaphore with nothing in the queue (another process may post
    // it by name) would otherwise end every later wait at once.
    if (user == kReadyUser) ReadySem.Reset();
    return user == kExitUser;
  }
  if (rc == ERROR_TIMEOUT) return false;
  return PauseAfterFailedWait(ExitSem, WaitTime);
}

void TGroupThread::WatchExit() {
  if (ExitWatched) return;
  if (ExitSem.Handle == 0) ExitSem.Open(kDaemonExitSemName);
  if (ExitSem.Handle != 0) ExitWatched = ReadyMux.Add(ExitSem, kExitUser) == NO_ERROR;
}
