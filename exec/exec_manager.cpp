// The Exec Manager thread, its waiter list, the session start and wait of EXEC, and the
// queue the daemon keeps open without using it. Every trace here is written whatever
// Debug says.

#include "exec/exec_manager.h"

#include <algorithm>

#include "base/futex_waitv.h"
#include "base/settings.h"
#include "exec/exec_program.h"
#include "log/log.h"

using namespace os2;

std::unique_ptr<TExecManager> ExecManager;

namespace {

// No lock: made and closed by the main thread alone.
std::unique_ptr<TQueue> ExQueue;

// User values of the manager's muxwait members.
constexpr ULONG kStopSemUser = 1;
constexpr ULONG kSQueueUser = 2;
constexpr ULONG kSAddQueueUser = 3;

constexpr ULONG kManagerStackSize = 32768;
constexpr ULONG kQueueFlags = QUE_FIFO | QUE_CONVERT_ADDRESS;
// A notice whose waiter never came (its wait could not be set up) is forgotten once this
// many notices have followed it, long before its session id comes round again.
constexpr std::uint64_t kKeptNoticesMax = 1024;
// How often a manager whose muxwait could not be built looks at its queue.
constexpr ULONG kFallbackPollMs = 100;

struct TTerminationNotice {
  USHORT SessionID;
  USHORT ResultCode;
};

std::string Decimal(long long value) { return std::to_string(value); }
std::string Hex(const void* address) { return PtrToHex(reinterpret_cast<std::uintptr_t>(address)); }

}  // namespace

class SCOPED_CAPABILITY TExecManager::TListLock {
 public:
  explicit TListLock(TExecManager& manager) ACQUIRE(manager.ListGuard) : Manager(manager), Guard(manager.ListGuard) {
    Manager.ListSem.Request(SEM_INDEFINITE_WAIT);
    TraceValue("ListSem.Status", Decimal(Manager.ListSem.Status));
  }
  ~TListLock() RELEASE() {
    Manager.ListSem.Release();
    const APIRET status = Manager.ListSem.Status;
    // The trace of the release needs no lock: the next EXEC need not wait for it.
    Guard.Unlock();
    TraceValue("ListSem.Status", Decimal(status));
  }
  TListLock(const TListLock&) = delete;
  TListLock& operator=(const TListLock&) = delete;

 private:
  TExecManager& Manager;
  TLock Guard;
};

std::string ExecManagerQueueName() { return "\\queues\\execmanager\\" + Decimal(DosCurrentProcessId()); }

TExecManager::TExecManager(const std::string& stopSemName) : TThread(kManagerStackSize) {
  const std::string pid = Decimal(DosCurrentProcessId());
  Queue.Create(ExecManagerQueueName(), kQueueFlags);
  AddQueue.Create("\\queues\\execmanager\\addqueue" + pid, kQueueFlags);
  List = std::make_unique<TWaitItem>();
  StopSem.Open(stopSemName);
  SQueue.Create("\\sem32\\execmanager\\SQueue", 0, false);
  SAddQueue.Create("\\sem32\\execmanager\\SAddQueue", 0, false);
  Queue.SetNotifySem(&SQueue);
  AddQueue.SetNotifySem(&SAddQueue);
  AllSem.Create("\\sem32\\execmanager\\AllSem", StopSem, kStopSemUser, WaitAnyAttributes());
  AllSem.Add(SQueue, kSQueueUser);
  AllSem.Add(SAddQueue, kSAddQueueUser);
  ListSem.Create("\\sem32\\execmanager\\Listsem", 0, false);
  TraceValue("ListSem.Status", Decimal(ListSem.Status));
  // A thread that could not be made keeps the code of why in Status.
  Serving = Status == NO_ERROR && Resume() == NO_ERROR;
}

TExecManager::~TExecManager() {
  // Linux cannot end a thread from outside: tell it, wake it, and wait for it.
  StopRequested = true;
  SAddQueue.Post();
  WaitFor();
  // Sessions that ended since the thread stopped: their notices' data is released too.
  DrainQueue();
}

void TExecManager::Execute() {
  LogMessage(str_ExecManagerStarted);
  for (;;) {
    DrainQueue();
    if (StopRequested) break;
    const ULONG user = AllSem.Wait(SEM_INDEFINITE_WAIT);
    if (AllSem.Status != NO_ERROR) {
      // Without its muxwait the manager still serves its queue, without spinning.
      if (StopSem.Wait(kFallbackPollMs) == NO_ERROR) break;
      if (StopSem.Status != ERROR_TIMEOUT) DosSleep(kFallbackPollMs);
      continue;
    }
    TraceValue("SemRc", Decimal(user));
    if (user == kStopSemUser) break;
  }
  WakeAbandonedWaiters();
  LogMessage(str_ExecManagerEnded);
}

void TExecManager::DrainQueue() {
  for (;;) {
    // Reset before every read: the read that finds the queue empty leaves SQueue tied to
    // it, and a post after that means a new element.
    SQueue.Reset();
    ULONG count = 0;
    void* data = nullptr;
    ULONG requestWord = 0;
    BYTE priority = 0;
    Queue.Read(count, data, requestWord, 0, DCWW_NOWAIT, priority);
    TraceValue("Queue.Status", Decimal(Queue.Status));
    if (Queue.Status != NO_ERROR) return;
    HandleElement(count, data, requestWord);
  }
}

void TExecManager::HandleElement(ULONG count, void* data, ULONG requestWord) {
  TraceValue("ReqData", Decimal(requestWord));
  if (requestWord != 0) {
    TraceValue("ReqData", "non zero!!!");
    return;
  }
  if (data == nullptr || count < sizeof(TTerminationNotice)) return;
  const auto* notice = static_cast<const TTerminationNotice*>(data);
  const TKeptNotice end{notice->SessionID, notice->ResultCode, ++NoticesSeen};
  TraceValue("Buf", Hex(data));
  TraceValue("Buf^.SessionID", Decimal(end.SessionId));

  TListLock lock(*this);
  bool matched = false;
  TWaitItem* previous = List.get();
  TraceValue("IList", Hex(previous));
  TraceValue("IList^.ProcID", Decimal(previous->ProcID));
  while (previous->Next) {
    TWaitItem* item = previous->Next.get();
    TraceValue("IList", Hex(item));
    TraceValue("IList^.ProcID", Decimal(item->ProcID));
    if (item->ProcID == end.SessionId) {
      WakeWaiter(*item, end.ResultCode);
      const APIRET rc = DosFreeMem(data);
      TraceValue("DosFreeMem rc", Decimal(rc));
      std::unique_ptr<TWaitItem> done = std::move(previous->Next);
      previous->Next = std::move(done->Next);
      matched = true;
      break;
    }
    previous = item;
  }
  if (!matched) {
    // The session ended before its waiter was listed: keep its end for the waiter.
    while (!Kept.empty() && end.Seen - Kept.front().Seen >= kKeptNoticesMax) Kept.pop_front();
    Kept.push_back(end);
    const APIRET rc = DosFreeMem(data);
    TraceValue("DosFreeMem rc", Decimal(rc));
  }
}

void TExecManager::WakeWaiter(const TWaitItem& item, std::uint16_t resultCode) {
  // The code is stored before the post, so the waiter reads it once it is awake.
  *item.ExitCode = resultCode;
  TEventSem semA;
  semA.Open(item.SemName);
  TraceValue("SemA.Status", Decimal(semA.Status));
  semA.Post();
  TraceValue("SemA.Status", Decimal(semA.Status));
}

void TExecManager::TraceList() const {
  for (const TWaitItem* item = List.get(); item != nullptr; item = item->Next.get()) {
    TraceValue("IList", Hex(item));
    TraceValue("IList^.ProcID", Decimal(item->ProcID));
  }
}

void TExecManager::AddToList(std::unique_ptr<TWaitItem> item) {
  TListLock lock(*this);
  if (Ended) {
    WakeWaiter(*item, kExitCodeSessionLost);
    return;
  }
  const auto early = std::find_if(Kept.begin(), Kept.end(),
                                  [&](const TKeptNotice& kept) { return kept.SessionId == item->ProcID; });
  if (early != Kept.end()) {
    WakeWaiter(*item, early->ResultCode);
    Kept.erase(early);
    return;
  }
  item->Next = std::move(List->Next);
  List->Next = std::move(item);
  TraceList();
}

void TExecManager::WakeAbandonedWaiters() {
  // Nobody reports these sessions any more; their waiters must not wait for ever.
  TListLock lock(*this);
  Ended = true;
  while (List->Next) {
    std::unique_ptr<TWaitItem> item = std::move(List->Next);
    List->Next = std::move(item->Next);
    WakeWaiter(*item, kExitCodeSessionLost);
  }
}

APIRET TExecManager::WaitForSession(std::uint16_t* exitCode, ULONG sessionId) {
  auto item = std::make_unique<TWaitItem>();
  item->SemName = "\\sem32\\WaitExit\\" + Decimal(sessionId);
  TraceValue("List", Hex(item.get()));
  TraceValue("SemName", item->SemName);
  TEventSem sem;
  sem.Create(item->SemName, 0, false);
  TraceValue("Sem.Status", Decimal(sem.Status));
  // Without its semaphore the waiter could never be woken: it is not listed at all.
  if (sem.Status != NO_ERROR) return sem.Status;
  item->ProcID = static_cast<std::int32_t>(sessionId);
  item->ExitCode = exitCode;
  TraceValue("List^.ProcID", Decimal(item->ProcID));
  AddToList(std::move(item));
  sem.Wait(SEM_INDEFINITE_WAIT);
  TraceValue("Sem.Status", Decimal(sem.Status));
  // The exit code was stored before the post that ended the wait, which the post orders
  // before this return.
  return sem.Status;
}

APIRET WaitSession(std::uint16_t* exitCode, ULONG sessionId) {
  if (!ExecManager) return ERROR_INVALID_HANDLE;
  return ExecManager->WaitForSession(exitCode, sessionId);
}

APIRET StartSession(const std::string& program, const std::string& parameters, const std::string& title,
                    std::uint16_t sessionType, const std::string& journalName) {
  // Without a manager that reads the termination queue nobody would learn of the end.
  if (!ExecManager || !ExecManager->Serves()) return ERROR_QUE_NAME_NOT_EXIST;
  const char* environment = DosEnvironmentBlock();
  TraceValue(" Env=", Hex(environment));
  const std::string termQueue = ExecManagerQueueName();
  STARTDATA data{};
  data.Length = 60;
  data.Related = 1;  // a child session
  data.FgBg = 1;     // in the background
  data.TraceOpt = 0;
  data.PgmTitle = title.c_str();
  data.PgmName = program.c_str();
  data.PgmInputs = parameters.c_str();
  data.TermQ = termQueue.c_str();
  data.Environment = environment;
  data.InheritOpt = 0;
  data.SessionType = sessionType;
  data.PgmControl = 4;  // started as an icon
  data.InitXPos = 50;
  data.InitYPos = 50;
  data.InitXSize = 400;
  data.InitYSize = 600;
  ULONG sessionId = 0;
  PID pid = 0;
  const APIRET rc = DosStartSession(&data, &sessionId, &pid, journalName.c_str());
  TraceValue("DosStartSession rc", Decimal(rc));
  TraceValue("SessID", Decimal(sessionId));
  if (rc != NO_ERROR) return rc;
  const APIRET waited = WaitSession(&DosExitCode, sessionId);
  if (waited != NO_ERROR) {
    const TArg cells[] = {sessionId, waited};
    LogMessage({PhraseArgument(phr_SessionLost, cells)}, str_Error);
    DosExitCode = kExitCodeSessionLost;
  }
  TraceValue("DosExitCode", Decimal(DosExitCode));
  return NO_ERROR;
}

void StartExecManager(const std::string& stopSemName) {
  if (ExternalSessions) ExecManager = std::make_unique<TExecManager>(stopSemName);
  TraceValue("ExecManager.Status", Decimal(ExecManager ? ExecManager->Status.load() : 0));
}

void StopExecManager() { ExecManager.reset(); }

void CreateExQueue() {
  ExQueue = std::make_unique<TQueue>();
  ExQueue->Create("\\queues\\Tarvonel\\ExQueue", kQueueFlags);
}

void DestroyExQueue() { ExQueue.reset(); }
