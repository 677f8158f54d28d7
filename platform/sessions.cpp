// DosStartSession and its session monitor: a session is a child in a new Linux session;
// one small detached waiter per session reaps it and writes the termination notice into
// the queue that was named when it started.

#include <pthread.h>

#include <atomic>
#include <memory>

#include "platform/child_process.h"
#include "platform/os2.h"

namespace os2 {

namespace {

// What the system writes into the termination queue when a session ends.
struct TerminationNotice {
  USHORT sessionId;
  USHORT resultCode;
};
static_assert(sizeof(TerminationNotice) == 4);

struct WatchedSession {
  pid_t pid = 0;
  USHORT sessionId = 0;
  HQUEUE termQueue = 0;  // 0: nobody is told
};

// Session ids are small and increasing; 0 is never used.
std::atomic<ULONG> LastSessionId{0};

USHORT NextSessionId() {
  const ULONG n = LastSessionId.fetch_add(1, std::memory_order_relaxed);
  return static_cast<USHORT>(n % 0xFFFFu + 1);
}

void ReportEnd(const WatchedSession& session) {
  RESULTCODES result{};
  if (internal::WaitChild(session.pid, &result) != NO_ERROR) result.codeResult = 0xFFFF;
  if (session.termQueue == 0) return;
  void* block = nullptr;
  if (DosAllocMem(&block, sizeof(TerminationNotice)) == NO_ERROR) {
    auto* notice = static_cast<TerminationNotice*>(block);
    notice->sessionId = session.sessionId;
    notice->resultCode = static_cast<USHORT>(result.codeResult);
    // A queue that has gone meanwhile takes nothing; the block is then ours to free.
    if (DosWriteQueue(session.termQueue, 0, sizeof(TerminationNotice), block, 0) != NO_ERROR) DosFreeMem(block);
  }
  DosCloseQueue(session.termQueue);
}

void* MonitorSession(void* argument) {
  std::unique_ptr<WatchedSession> session(static_cast<WatchedSession*>(argument));
  ReportEnd(*session);
  return nullptr;
}

// One detached waiter per session: it ends, and is reclaimed, when its session has ended.
// When no thread can be had, the caller waits itself, so that no notice is ever lost.
void StartMonitor(std::unique_ptr<WatchedSession> session) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_t thread;
  WatchedSession* handedOver = session.release();  // the waiter owns it from here
  if (pthread_create(&thread, &attributes, &MonitorSession, handedOver) != 0) {
    session.reset(handedOver);
    ReportEnd(*session);
  }
  pthread_attr_destroy(&attributes);
}

}  // namespace

APIRET DosStartSession(const STARTDATA* data, ULONG* sessionId, PID* pid) {
  if (data == nullptr || data->PgmName == nullptr) return ERROR_INVALID_PARAMETER;
  HQUEUE termQueue = 0;
  if (data->TermQ != nullptr && data->TermQ[0] != '\0') {
    // A termination queue that does not exist: nothing is started.
    PID owner = 0;
    const APIRET rc = DosOpenQueue(&owner, &termQueue, data->TermQ);
    if (rc != NO_ERROR) return rc;
  }
  internal::SpawnRequest request;
  request.program = data->PgmName;
  request.parameters = data->PgmInputs;
  request.environment = data->Environment;
  request.newSession = true;
  pid_t child = 0;
  const APIRET rc = internal::SpawnProgram(request, &child);
  if (rc != NO_ERROR) {
    if (termQueue != 0) DosCloseQueue(termQueue);
    return rc;
  }
  auto session = std::make_unique<WatchedSession>();
  session->pid = child;
  session->sessionId = NextSessionId();
  session->termQueue = termQueue;
  if (sessionId != nullptr) *sessionId = session->sessionId;
  if (pid != nullptr) *pid = static_cast<PID>(child);
  StartMonitor(std::move(session));
  return NO_ERROR;
}

}  // namespace os2
