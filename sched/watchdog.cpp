// The watchdog thread and the liveness reports of the watched threads.

#include "sched/watchdog.h"

#include <string>

#include "base/settings.h"
#include "log/log.h"
#include "sched/exit_pause.h"
#include "sched/stack_size.h"

using namespace os2;

TQueue* TestQueue = nullptr;

namespace {

constexpr ULONG kPassTime = 1000;
constexpr const char* kTestQueueName = "\\queues\\Tarvonel\\Test";
// The product word is in lower case in this one name.
constexpr const char* kMySemName = "\\sem32\\tarvonel\\mysem";
constexpr const char* kQueueStatusLabel = "TestQueue.Status";
constexpr const char* kThreadIdLabel = "ThreadID";
constexpr const char* kCountLabel = "Count";
// The request word of an end report; a liveness report has the thread id, which is never
// this high.
constexpr ULONG kEndedWord = 0xFFFFFFFFu;

// Inlined, so that each trace shows the address of its own call site.
[[gnu::always_inline]] inline void Trace(const char* label, ULONG value) {
  if (Debug) TraceValue(label, std::to_string(value));
}

}  // namespace

void ReportAlive(TID threadId) {
  TQueue* queue = TestQueue;
  if (queue == nullptr) return;
  // The id travels in the address field; nothing is pointed to.
  const APIRET status =
      queue->Write(4, reinterpret_cast<void*>(static_cast<std::uintptr_t>(threadId)), threadId, 1);
  Trace(kQueueStatusLabel, status);
}

void ReportEnded(TID threadId) {
  TQueue* queue = TestQueue;
  if (queue == nullptr) return;
  queue->Write(4, reinterpret_cast<void*>(static_cast<std::uintptr_t>(threadId)), kEndedWord, 1);
}

TTestThread::TTestThread() : TThread(kStackSize), Queue(std::make_unique<TQueue>()) {
  Trace(kQueueStatusLabel, Queue->Create(kTestQueueName, QUE_FIFO));
  TestQueue = Queue.get();
  ExitSem.Open(kDaemonExitSemName);
  MySem.Create(kMySemName, 0, false);
  // The queue posts MySem on every write; only no-wait reads are made, so nobody waits on it.
  Queue->SetNotifySem(&MySem);
}

TTestThread::~TTestThread() {
  WaitFor();
  TestQueue = nullptr;
  Queue.reset();
}

void TTestThread::Execute() {
  LogMessage(str_TestThreadStarted);
  do {
    Pass();
  } while (!WaitForExit(ExitSem, kPassTime));
  LogMessage(str_TestThreadEnded);
}

bool TTestThread::Pass() {
  ++Tick;
  DrainReports();
  bool late = false;
  for (int id = 0; id <= kMaxWatchedId; ++id) {
    const std::int32_t silence = Tick - LastSeen[id];
    if (LastSeen[id] != 0 && silence > MaxThreadIdleTime) {
      LogMessage({id, silence}, str_TestThreadFoundError);
      Reports.fetch_add(1, std::memory_order_relaxed);
      late = true;
    }
  }
  if (late) DosBeep(1000, 100);
  return late;
}

void TTestThread::DrainReports() {
  for (;;) {
    ULONG count = 0;
    void* data = nullptr;
    ULONG requestWord = 0;
    BYTE priority = 0;
    const APIRET status = Queue->Read(count, data, requestWord, 0, DCWW_NOWAIT, priority);
    MySem.Reset();
    Trace(kQueueStatusLabel, status);
    if (status != NO_ERROR) return;
    const auto id = reinterpret_cast<std::uintptr_t>(data);
    Trace(kThreadIdLabel, static_cast<ULONG>(id));
    Trace(kCountLabel, count);
    if (id <= kMaxWatchedId) LastSeen[id] = requestWord == kEndedWord ? 0 : Tick;
  }
}
