// The platform's threads: creation (suspended or ready), resume, wait, the honest kill,
// and OS/2 thread ordinals (main thread 1, the lowest free from 2 for every other thread).
// Every thread runs detached and shares a completion record with its waiters, so a
// thread that nobody waits for is still reclaimed when it ends.

#include <limits.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "platform/no_destructor.h"
#include "platform/os2.h"
#include "platform/thread_annotations.h"
#include "platform/thread_stack.h"

namespace os2 {
namespace {

constexpr TID MainOrdinal = 1;
constexpr TID FirstOtherOrdinal = 2;
// DosWaitThread with DCWW_NOWAIT on a thread that still runs.
constexpr APIRET ERROR_THREAD_NOT_TERMINATED = 294;

enum class RunState { Suspended, Running, Killed, Ended };

// What a thread started here shares with the callers that resume, kill or wait for it.
struct ThreadRecord {
  ThreadRecord(TID ordinal, PFNTHREAD function, void* argument, RunState state)
      : Ordinal(ordinal), Function(function), Argument(argument), State(state) {}

  const TID Ordinal;
  const PFNTHREAD Function;
  void* const Argument;
  TMutex Lock;
  std::condition_variable Changed;
  RunState State GUARDED_BY(Lock);
};

class ThreadTable;
ThreadTable& Table();

// The ordinals in use and the threads started here. One lock guards all of it.
class ThreadTable {
 public:
  ThreadTable() { pthread_atfork(&ThreadTable::BeforeFork, &ThreadTable::AfterForkParent, &ThreadTable::AfterForkChild); }

  TID TakeOrdinal() {
    TLock guard(Lock);
    return TakeOrdinalLocked();
  }

  void GiveOrdinal(TID ordinal) {
    TLock guard(Lock);
    FreeOrdinals.insert(ordinal);
  }

  std::shared_ptr<ThreadRecord> Add(PFNTHREAD function, void* argument, RunState state) {
    TLock guard(Lock);
    const TID ordinal = TakeOrdinalLocked();
    auto record = std::make_shared<ThreadRecord>(ordinal, function, argument, state);
    Live[ordinal] = record;
    Ended.erase(ordinal);
    return record;
  }

  // Undoes Add for a thread that could not be started.
  void Remove(TID ordinal) {
    TLock guard(Lock);
    Live.erase(ordinal);
    FreeOrdinals.insert(ordinal);
  }

  std::shared_ptr<ThreadRecord> Find(TID ordinal) {
    TLock guard(Lock);
    const auto found = Live.find(ordinal);
    return found == Live.end() ? nullptr : found->second;
  }

  bool HasEnded(TID ordinal) {
    TLock guard(Lock);
    return Ended.count(ordinal) != 0;
  }

  // The thread's last act: its ordinal is free before any waiter returns, so a thread
  // created after DosWaitThread has returned may take it again.
  void Finish(const std::shared_ptr<ThreadRecord>& record) {
    {
      TLock guard(Lock);
      Live.erase(record->Ordinal);
      Ended.insert(record->Ordinal);
      FreeOrdinals.insert(record->Ordinal);
    }
    TLock guard(record->Lock);
    record->State = RunState::Ended;
    record->Changed.notify_all();
  }

 private:
  TID TakeOrdinalLocked() REQUIRES(Lock) {
    if (FreeOrdinals.empty()) return NextOrdinal++;
    const TID ordinal = *FreeOrdinals.begin();
    FreeOrdinals.erase(FreeOrdinals.begin());
    return ordinal;
  }

  static void BeforeFork() ACQUIRE(Table().Lock);
  static void AfterForkParent() RELEASE(Table().Lock);
  static void AfterForkChild() RELEASE(Table().Lock);

  TMutex Lock;
  TID NextOrdinal GUARDED_BY(Lock) = FirstOtherOrdinal;
  std::set<TID> FreeOrdinals GUARDED_BY(Lock);
  std::unordered_map<TID, std::shared_ptr<ThreadRecord>> Live GUARDED_BY(Lock);
  // Ordinals whose last platform thread has ended; waiting for them returns at once.
  std::unordered_set<TID> Ended GUARDED_BY(Lock);
};

ThreadTable& Table() {
  static internal::NoDestructor<ThreadTable> table;
  return *table;
}

// The calling thread's ordinal; 0 until it is known.
thread_local TID CurrentOrdinal = 0;

// NOTE: fork copies only the calling thread. The table lock is held across the fork so
// that the child never inherits it locked by a thread it does not have, and the child's
// only thread is its main thread, ordinal 1.
void ThreadTable::BeforeFork() { Table().Lock.Lock(); }
void ThreadTable::AfterForkParent() { Table().Lock.Unlock(); }
void ThreadTable::AfterForkChild() {
  Table().Lock.Unlock();
  CurrentOrdinal = MainOrdinal;
}

// A thread not started here (std::thread, a library's own thread) holds an ordinal from
// its first call until it ends.
struct ForeignOrdinal {
  ForeignOrdinal() : Ordinal(Table().TakeOrdinal()) {}
  ~ForeignOrdinal() {
    Table().GiveOrdinal(Ordinal);
    CurrentOrdinal = 0;
  }
  const TID Ordinal;
};

void* RunThread(void* raw) {
  auto* started = static_cast<ThreadRecord*>(raw);
  // The table holds the record until Finish, so this copy keeps it alive to the end.
  const std::shared_ptr<ThreadRecord> record = Table().Find(started->Ordinal);
  CurrentOrdinal = record->Ordinal;
  bool run;
  {
    TLock guard(record->Lock);
    while (record->State == RunState::Suspended) guard.Wait(record->Changed);
    run = record->State == RunState::Running;
  }
  if (run) record->Function(record->Argument);
  Table().Finish(record);
  CurrentOrdinal = 0;
  return nullptr;
}

std::size_t DefaultStackSize() {
  pthread_attr_t defaults;
  std::size_t size = 0;
  if (pthread_getattr_default_np(&defaults) == 0) {
    pthread_attr_getstacksize(&defaults, &size);
    pthread_attr_destroy(&defaults);
  }
  return size;
}

std::size_t StackSizeFor(ULONG requested) {
  static const std::size_t floor = std::max<std::size_t>({static_cast<std::size_t>(PTHREAD_STACK_MIN), internal::kMinimumThreadStack, DefaultStackSize()});
  const long page = sysconf(_SC_PAGESIZE);
  std::size_t size = std::max<std::size_t>(requested, floor);
  if (page > 0) size = (size + page - 1) / page * page;
  return size;
}

// Moves a suspended thread on to next (it then runs, or ends without running). whenRunning
// is the answer for a thread that runs already; a thread on its way out is no thread.
APIRET LeaveSuspended(TID tid, RunState next, APIRET whenRunning) {
  const std::shared_ptr<ThreadRecord> record = Table().Find(tid);
  if (record == nullptr) return ERROR_INVALID_THREADID;
  TLock guard(record->Lock);
  if (record->State == RunState::Running) return whenRunning;
  if (record->State != RunState::Suspended) return ERROR_INVALID_THREADID;
  record->State = next;
  record->Changed.notify_all();
  return NO_ERROR;
}

}  // namespace

APIRET DosCreateThread(TID* ptid, PFNTHREAD function, void* argument, ULONG flags, ULONG stackSize) {
  if (ptid == nullptr || function == nullptr) return ERROR_INVALID_PARAMETER;
  if ((flags & ~CREATE_SUSPENDED) != 0) return ERROR_INVALID_PARAMETER;
  const RunState state = (flags & CREATE_SUSPENDED) != 0 ? RunState::Suspended : RunState::Running;

  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return ERROR_NOT_ENOUGH_MEMORY;
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, StackSizeFor(stackSize));

  const std::shared_ptr<ThreadRecord> record = Table().Add(function, argument, state);
  *ptid = record->Ordinal;
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, &RunThread, record.get());
  pthread_attr_destroy(&attributes);
  if (error != 0) {
    Table().Remove(record->Ordinal);
    *ptid = 0;
    return error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : FromErrno(error);
  }
  return NO_ERROR;
}

APIRET DosResumeThread(TID tid) { return LeaveSuspended(tid, RunState::Running, NO_ERROR); }

APIRET DosWaitThread(TID* ptid, ULONG option) {
  if (ptid == nullptr || (option != DCWW_WAIT && option != DCWW_NOWAIT)) return ERROR_INVALID_PARAMETER;
  const TID tid = *ptid;
  if (tid == 0 || tid == DosCurrentThreadId()) return ERROR_INVALID_THREADID;
  const std::shared_ptr<ThreadRecord> record = Table().Find(tid);
  if (record == nullptr) return Table().HasEnded(tid) ? NO_ERROR : ERROR_INVALID_THREADID;
  TLock guard(record->Lock);
  if (option == DCWW_NOWAIT) return record->State == RunState::Ended ? NO_ERROR : ERROR_THREAD_NOT_TERMINATED;
  while (record->State != RunState::Ended) guard.Wait(record->Changed);
  return NO_ERROR;
}

APIRET DosKillThread(TID tid) { return LeaveSuspended(tid, RunState::Killed, ERROR_NOT_SUPPORTED); }

TID DosCurrentThreadId() {
  if (CurrentOrdinal != 0) return CurrentOrdinal;
  if (gettid() == getpid()) {
    CurrentOrdinal = MainOrdinal;
  } else {
    thread_local ForeignOrdinal foreign;
    CurrentOrdinal = foreign.Ordinal;
  }
  return CurrentOrdinal;
}

PID DosCurrentProcessId() {
  // Asked on every queue write and mutex request: kept from the first call, and taken
  // anew by a fork child.
  static std::atomic<PID> cached{0};
  PID pid = cached.load(std::memory_order_relaxed);
  if (pid == 0) {
    static const bool forgetInChild = [] {
      pthread_atfork(nullptr, nullptr, [] { cached.store(0, std::memory_order_relaxed); });
      return true;
    }();
    (void)forgetInChild;
    pid = static_cast<PID>(getpid());
    cached.store(pid, std::memory_order_relaxed);
  }
  return pid;
}

}  // namespace os2
