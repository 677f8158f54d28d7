// Mutex semaphores: a robust, process-shared pthread mutex per semaphore, held while the
// semaphore is owned. Requests by the owner only count (the owner is told apart by a
// token unique to its thread across processes). When the owning thread or process ends,
// the kernel marks the mutex, and its next requester owns it with ERROR_SEM_OWNER_DIED.

#include <unistd.h>

#include <cerrno>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

#include "platform/os2.h"
#include "platform/sem_futex.h"
#include "platform/sem_objects.h"
#include "platform/time_arithmetic.h"

namespace os2 {

using namespace sem;

namespace {

constexpr std::uint32_t kMostRequests = 0xFFFF;

// The caller's thread ordinal is taken before the table lock: the first call for a thread
// takes the thread table's lock, which must never wait inside the table lock.
void TakeOwnership(Namespace& ns, MutexPart& mutex, TID tid) {
  mutex.ownerPid.store(static_cast<std::uint32_t>(DosCurrentProcessId()));
  mutex.ownerTid.store(tid);
  mutex.ownerProcess.store(ns.Slot() + 1);
  mutex.count.store(1);
  mutex.ownerToken.store(ns.ThreadToken(), std::memory_order_release);
}

void GiveUpOwnership(Namespace& ns, MutexPart& mutex) {
  mutex.ownerToken.store(0);
  mutex.ownerPid.store(0);
  mutex.ownerTid.store(0);
  mutex.ownerProcess.store(0);
  mutex.count.store(0);
  pthread_mutex_unlock(&mutex.lock);
  WakeMuxWaiters(ns);
}

bool OwnedByCaller(Namespace& ns, const MutexPart& mutex) {
  return mutex.count.load() > 0 && mutex.ownerToken.load(std::memory_order_acquire) == ns.ThreadToken();
}

#if defined(__SANITIZE_THREAD__)
// ThreadSanitizer knows pthread_mutex_timedlock but not pthread_mutex_clocklock, so its
// builds wait with the first, which takes a wall-clock time: in slices of at most a
// second, each checked against the monotonic deadline. A change of the wall clock during a
// slice shifts that slice's end. (A release or the death of the owner still ends the wait
// at once.)
int LockBefore(pthread_mutex_t& lock, const Deadline& deadline) {
  for (;;) {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    timespec left = Minus(*deadline.At(), now);
    if (left.tv_sec < 0) {
      const int result = pthread_mutex_trylock(&lock);
      return result == EBUSY ? ETIMEDOUT : result;
    }
    if (left.tv_sec >= 1) left = {1, 0};
    timespec wallNow{};
    clock_gettime(CLOCK_REALTIME, &wallNow);
    const timespec until = Plus(wallNow, left);
    const int result = pthread_mutex_timedlock(&lock, &until);
    // ThreadSanitizer's timedlock counts only a plain success as taking the lock. (It
    // still reports a double lock when the owner was a thread of this process that ended
    // during the wait: it never learns that the kernel released that thread's hold.)
    if (result == EOWNERDEAD) {
      __tsan_mutex_pre_lock(&lock, __tsan_mutex_try_lock);
      __tsan_mutex_post_lock(&lock, __tsan_mutex_try_lock, 0);
    }
    if (result != ETIMEDOUT) return result;
  }
}
#else
// The wait ends at the monotonic deadline, so that a change of the wall clock neither
// ends a request early nor stretches it. (A release or the death of the owner still ends
// the wait at once.)
int LockBefore(pthread_mutex_t& lock, const Deadline& deadline) {
  return pthread_mutex_clocklock(&lock, CLOCK_MONOTONIC, deadline.At());
}
#endif

APIRET InitMutex(Namespace& ns, Object& object, void* context) REQUIRES(ns) {
  MutexPart& mutex = object.mutex;
  InitSharedMutex(&mutex.lock);
  mutex.ownerToken.store(0);
  mutex.count.store(0);
  mutex.ownerPid.store(0);
  mutex.ownerTid.store(0);
  mutex.ownerProcess.store(0);
  // Nobody else can reach the new mutex yet, so a try is enough (and keeps the table
  // lock from ever waiting for a mutex semaphore).
  if (const TID owner = *static_cast<const TID*>(context); owner != 0) {
    if (pthread_mutex_trylock(&mutex.lock) != 0) return ERROR_NOT_ENOUGH_MEMORY;
    TakeOwnership(ns, mutex, owner);
  }
  return NO_ERROR;
}

}  // namespace

namespace sem {

// A request with time-out 0, also used by muxwaits: NO_ERROR, ERROR_SEM_OWNER_DIED or
// ERROR_TIMEOUT.
APIRET TryRequestMutex(Namespace& ns, MutexPart& mutex, TID tid) {
  if (OwnedByCaller(ns, mutex)) {
    if (mutex.count.load() >= kMostRequests) return ERROR_TOO_MANY_SEM_REQUESTS;
    mutex.count.fetch_add(1);
    return NO_ERROR;
  }
  const int result = pthread_mutex_trylock(&mutex.lock);
  if (result == 0 || result == EOWNERDEAD) {
    if (result == EOWNERDEAD) pthread_mutex_consistent(&mutex.lock);
    TakeOwnership(ns, mutex, tid);
    return result == 0 ? NO_ERROR : ERROR_SEM_OWNER_DIED;
  }
  return ERROR_TIMEOUT;
}

void ReleaseMutexOnce(Namespace& ns, MutexPart& mutex) {
  if (mutex.count.fetch_sub(1) == 1) GiveUpOwnership(ns, mutex);
}

void ReleaseIfOwner(Namespace& ns, Object& object) {
  if (OwnedByCaller(ns, object.mutex)) GiveUpOwnership(ns, object.mutex);
}

bool DestroyMutex(Namespace&, Object& object) {
  MutexPart& mutex = object.mutex;
  // A mutex held by a live thread sits on that thread's robust list: its memory must not
  // be initialised again. One held by a dead thread is marked and may go.
  const int result = pthread_mutex_trylock(&mutex.lock);
  if (result != 0 && result != EOWNERDEAD) return false;
  if (result == EOWNERDEAD) pthread_mutex_consistent(&mutex.lock);
  pthread_mutex_unlock(&mutex.lock);
  DestroySharedMutex(&mutex.lock);
  mutex.ownerToken.store(0);
  mutex.count.store(0);
  return true;
}

}  // namespace sem

APIRET DosCreateMutexSem(const char* name, HMTX* phmtx, ULONG attr, BOOL32 state) {
  TID owner = state != 0 ? DosCurrentThreadId() : 0;
  return CreateObject(Kind::Mutex, name, attr, InitMutex, &owner, phmtx);
}

APIRET DosOpenMutexSem(const char* name, HMTX* phmtx) { return OpenObject(Kind::Mutex, name, phmtx); }

APIRET DosCloseMutexSem(HMTX hmtx) { return CloseObject(Kind::Mutex, hmtx); }

APIRET DosRequestMutexSem(HMTX hmtx, ULONG timeout) {
  Namespace* ns = nullptr;
  Ref ref;
  if (const APIRET rc = Lookup(hmtx, Kind::Mutex, &ns, &ref); rc != NO_ERROR) return rc;
  MutexPart& mutex = ref.object->mutex;
  const Deadline deadline(timeout);
  const TID tid = DosCurrentThreadId();
  if (deadline.Immediate() || OwnedByCaller(*ns, mutex)) return TryRequestMutex(*ns, mutex, tid);
  // A try first: a mutex that is free, or whose owner has died already, needs no wait.
  int result = pthread_mutex_trylock(&mutex.lock);
  if (result == EBUSY) result = deadline.Infinite() ? pthread_mutex_lock(&mutex.lock) : LockBefore(mutex.lock, deadline);
  if (result == ETIMEDOUT) return ERROR_TIMEOUT;
  if (result != 0 && result != EOWNERDEAD) return FromErrno(result);
  if (result == EOWNERDEAD) pthread_mutex_consistent(&mutex.lock);
  if (!ref.Valid()) {
    pthread_mutex_unlock(&mutex.lock);
    return ERROR_INVALID_HANDLE;
  }
  TakeOwnership(*ns, mutex, tid);
  return result == 0 ? NO_ERROR : ERROR_SEM_OWNER_DIED;
}

APIRET DosReleaseMutexSem(HMTX hmtx) {
  Namespace* ns = nullptr;
  Ref ref;
  if (const APIRET rc = Lookup(hmtx, Kind::Mutex, &ns, &ref); rc != NO_ERROR) return rc;
  MutexPart& mutex = ref.object->mutex;
  if (!OwnedByCaller(*ns, mutex)) return ERROR_NOT_OWNER;
  ReleaseMutexOnce(*ns, mutex);
  return NO_ERROR;
}

APIRET DosQueryMutexSem(HMTX hmtx, PID* ppid, TID* ptid, ULONG* count) {
  Namespace* ns = nullptr;
  Ref ref;
  if (const APIRET rc = Lookup(hmtx, Kind::Mutex, &ns, &ref); rc != NO_ERROR) return rc;
  const MutexPart& mutex = ref.object->mutex;
  const bool owned = mutex.ownerToken.load(std::memory_order_acquire) != 0;
  if (ppid != nullptr) *ppid = owned ? mutex.ownerPid.load() : 0;
  if (ptid != nullptr) *ptid = owned ? mutex.ownerTid.load() : 0;
  if (count != nullptr) *count = owned ? mutex.count.load() : 0;
  const std::uint32_t process = mutex.ownerProcess.load();
  if (owned && process != 0 && process != ns->Slot() + 1 && !ns->ProcessAlive(process - 1)) return ERROR_SEM_OWNER_DIED;
  return NO_ERROR;
}

}  // namespace os2
