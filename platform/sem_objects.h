#pragma once
// The records of the shared table that every kind of semaphore uses: objects with their
// names (found by hash), handles (slot and generation), the handles of dead processes,
// and the rebuild after a holder of the table lock died. Internal to platform/.

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/namespace.h"
#include "platform/os2.h"
#include "platform/sem_table.h"
#include "platform/thread_annotations.h"

namespace os2::sem {

// An object reached through a handle: valid while object->gen still equals gen.
struct Ref {
  std::uint32_t index = 0;
  std::uint32_t gen = 0;
  Object* object = nullptr;
  bool Valid() const { return object->gen.load(std::memory_order_acquire) == gen; }
};

// Lock-free: `handle` is an open handle of this process to an object of `kind`, else
// ERROR_INVALID_HANDLE. A handle closed by another thread at the same moment may still
// resolve; the object's generation tells later that it is gone.
APIRET Resolve(Namespace& ns, ULONG handle, Kind kind, Ref* ref);
// The namespace and Resolve in one: ERROR_INVALID_HANDLE also when the namespace cannot be
// attached (no handle can be valid then).
APIRET Lookup(ULONG handle, Kind kind, Namespace** ns, Ref* ref);

// Sets up the kind's part of a new object, under the table lock (a pointer cannot carry
// the annotation; the kinds' functions that use the table have it).
using InitPart = APIRET (*)(Namespace& ns, Object& object, void* context);

// Create, open and close for every kind. The handle is written only on success (it
// stays 0 on failure).
APIRET CreateObject(Kind kind, const char* name, ULONG attr, InitPart init, void* context, ULONG* handle);
APIRET OpenObject(Kind kind, const char* name, ULONG* handle);
APIRET CloseObject(Kind kind, ULONG handle);

void ReapDead(Namespace& ns) REQUIRES(ns);
void ReleaseProcess(Namespace& ns, std::uint32_t slot) REQUIRES(ns);
void Recover(Namespace& ns) REQUIRES(ns);
// "" when every invariant of the table holds, else the first one broken.
std::string CheckTable(Namespace& ns) REQUIRES(ns);

// The kinds' clean-up when their last handle goes. DestroyMutex answers false when a live
// thread still owns the mutex: the record is then never reused.
void DestroyEvent(Namespace& ns, Object& object) REQUIRES(ns);
bool DestroyMutex(Namespace& ns, Object& object) REQUIRES(ns);
void DestroyMuxWait(Namespace& ns, Object& object) REQUIRES(ns);
// Mutex release on close by its owner (mutex_sem.cpp).
void ReleaseIfOwner(Namespace& ns, Object& object);
// A request with time-out 0 by the calling thread: NO_ERROR, ERROR_SEM_OWNER_DIED,
// ERROR_TOO_MANY_SEM_REQUESTS or ERROR_TIMEOUT; and one release of a request it made.
APIRET TryRequestMutex(Namespace& ns, MutexPart& mutex, TID tid);
void ReleaseMutexOnce(Namespace& ns, MutexPart& mutex);

// Moves the namespace's post word on and wakes every muxwait that sleeps on it.
void WakeMuxWaiters(Namespace& ns);
// The futex bit of an event's posts: a muxwait that sleeps on the post word asks to be
// woken only by the posts of its members' bits, so that most posts of other events in the
// namespace leave it asleep.
inline std::uint32_t PostBit(std::uint32_t object) { return 1u << (object & 31); }

// The muxwait member pool (muxwait_sem.cpp), under the table lock. Not annotated: the
// member edits call them from lambdas, whose lock needs the analysis cannot name.
std::uint32_t AllocMemberBlock(Namespace& ns, std::uint32_t blockClass);
void FreeMemberBlock(Namespace& ns, std::uint32_t block, std::uint32_t blockClass);

}  // namespace os2::sem
