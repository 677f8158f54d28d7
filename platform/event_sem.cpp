// Event semaphores. The posted state lives in one futex word per event (bit 0 posted,
// the other bits a generation): a post sets the bit and wakes every waiter in one system
// call, so a poster killed half way cannot leave sleepers behind a posted event. Waiters
// take no lock; the post count changes under the event's own robust mutex.

#include <cerrno>

#include "platform/os2.h"
#include "platform/sem_futex.h"
#include "platform/sem_objects.h"
#include "platform/sem_post_marks.h"

namespace os2 {

using namespace sem;

namespace {

constexpr std::uint32_t kPosted = 1;
constexpr std::uint32_t kMostPosts = 0xFFFF;
// The word's top bit stays clear (FutexOrAndWake compares the old value with >= 0).
constexpr std::uint32_t kWordMask = 0x7FFFFFFFu;

std::uint32_t NextGeneration(std::uint32_t word) { return ((word & ~kPosted) + 2) & kWordMask; }

// Holds the event's lock; a holder that died is repaired from the word, which is the
// truth for waiters.
class EventLock {
 public:
  explicit EventLock(EventPart& event) : Event(event) {
    if (pthread_mutex_lock(&Event.lock) == EOWNERDEAD) {
      const bool posted = (Event.word.load() & kPosted) != 0;
      if (!posted) Event.count.store(0);
      if (posted && Event.count.load() == 0) Event.count.store(1);
      pthread_mutex_consistent(&Event.lock);
    }
  }
  ~EventLock() { pthread_mutex_unlock(&Event.lock); }
  EventLock(const EventLock&) = delete;
  EventLock& operator=(const EventLock&) = delete;

 private:
  EventPart& Event;
};

APIRET InitEvent(Namespace&, Object& object, void* context) {
  const bool posted = *static_cast<const bool*>(context);
  EventPart& event = object.event;
  InitSharedMutex(&event.lock);
  const std::uint32_t base = NextGeneration(event.word.load());
  event.word.store(posted ? (base | kPosted) : base);
  event.count.store(posted ? 1 : 0);
  event.wideMuxes.store(0);
  return NO_ERROR;
}

}  // namespace

namespace sem {

void DestroyEvent(Namespace&, Object& object) {
  EventPart& event = object.event;
  // No poster can be inside (they never wait for the table lock while holding this one).
  pthread_mutex_lock(&event.lock);
  pthread_mutex_unlock(&event.lock);
  DestroySharedMutex(&event.lock);
  // Waiters that still sleep on a closed event wake, see its generation gone and leave.
  event.word.store(NextGeneration(event.word.load()));
  event.count.store(0);
  FutexWakeAll(event.word);
}

}  // namespace sem

APIRET DosCreateEventSem(const char* name, HEV* phev, ULONG attr, BOOL32 state) {
  bool posted = state != 0;
  return CreateObject(Kind::Event, name, attr, InitEvent, &posted, phev);
}

APIRET DosOpenEventSem(const char* name, HEV* phev) { return OpenObject(Kind::Event, name, phev); }

APIRET DosCloseEventSem(HEV hev) { return CloseObject(Kind::Event, hev); }

APIRET DosPostEventSem(HEV hev) {
  Namespace* ns = nullptr;
  Ref ref;
  if (const APIRET rc = Lookup(hev, Kind::Event, &ns, &ref); rc != NO_ERROR) return rc;
  EventPart& event = ref.object->event;
  Header& header = ns->table.header();
  bool markSleepers = false;
  {
    EventLock lock(event);
    if (!ref.Valid()) return ERROR_INVALID_HANDLE;
    if ((event.word.load() & kPosted) != 0) {
      if (event.count.load() >= kMostPosts) return ERROR_TOO_MANY_POSTS;
      event.count.fetch_add(1);
      return ERROR_ALREADY_POSTED;
    }
    // The bit is set, and the event's own waiters woken, in one call. Muxwaits that sleep
    // on the namespace's post word are woken once, below: the word moves on only after
    // the bit is set, so one that looked before the bit was there finds the word changed,
    // or is woken after it moved. Muxwaits of many members sleep on the marks word and
    // look at the band, which EndPostMark moves on after the bit is set; an event that
    // none of them holds leaves no marks, so that its posts wake none of them. A poster
    // that dies between the bit and the wake-ups leaves those muxwaits asleep until their
    // slice ends.
    const bool marked = event.wideMuxes.load(std::memory_order_seq_cst) != 0;
    if (marked) BeginPostMark(*ns, ref.index);
    // Release, and the head of a release sequence that the kernel's atomic OR of the bit
    // (an atomic read-modify-write of the same word) continues: a waiter whose acquire
    // read sees the bit, or any later value of the word, sees what this thread wrote
    // before its post. The OR adds nothing; it is there for the ordering alone.
    event.word.fetch_or(0, std::memory_order_release);
    FutexOrAndWake(event.word, kPosted);
    // seq_cst with the muxwaits' count of sleepers on it (SleepOnPosts); its release also
    // orders the bit before the word's new value, which a muxwait reads with acquire.
    header.posts.fetch_add(1, std::memory_order_seq_cst);
    event.count.store(1);
    // Asked again after the bit is set: a muxwait that took the event in meanwhile either
    // read the word after the bit was there, or is told here.
    if (marked || event.wideMuxes.load(std::memory_order_seq_cst) != 0) {
      if (!marked) BeginPostMark(*ns, ref.index);
      markSleepers = EndPostMark(*ns, ref.index);
    }
  }
  // Outside the event's lock: a woken thread that resets the event at once (a watcher)
  // must not queue behind the poster.
  if (header.postSleepers.load(std::memory_order_seq_cst) != 0) FutexWakeBits(header.posts, PostBit(ref.index));
  if (markSleepers) WakeMarkSleepers(*ns);
  return NO_ERROR;
}

APIRET DosResetEventSem(HEV hev, ULONG* count) {
  Namespace* ns = nullptr;
  Ref ref;
  if (const APIRET rc = Lookup(hev, Kind::Event, &ns, &ref); rc != NO_ERROR) return rc;
  EventPart& event = ref.object->event;
  EventLock lock(event);
  if (!ref.Valid()) return ERROR_INVALID_HANDLE;
  const std::uint32_t word = event.word.load();
  if ((word & kPosted) == 0) {
    if (count != nullptr) *count = 0;
    return ERROR_ALREADY_RESET;
  }
  if (count != nullptr) *count = event.count.load();
  event.count.store(0);
  // Release: a wait that sees the word reset (or changed, after it slept through the
  // post) sees what the resetter wrote before, and, through the event's lock, what the
  // poster wrote before its post.
  event.word.store(NextGeneration(word), std::memory_order_release);
  return NO_ERROR;
}

APIRET DosWaitEventSem(HEV hev, ULONG timeout) {
  Namespace* ns = nullptr;
  Ref ref;
  if (const APIRET rc = Lookup(hev, Kind::Event, &ns, &ref); rc != NO_ERROR) return rc;
  EventPart& event = ref.object->event;
  const Deadline deadline(timeout);
  // Every read of the word is acquire: the wait ends on a value that a post (or a reset
  // after it) wrote, and so sees what the poster wrote before (DosPostEventSem).
  const std::uint32_t seen = event.word.load(std::memory_order_acquire);
  // Any change of the word after we looked is a post (a reset only follows a post), so a
  // post that was reset again before we woke still ends this wait.
  while ((seen & kPosted) == 0 && event.word.load(std::memory_order_acquire) == seen) {
    if (!FutexWait(event.word, seen, deadline)) {
      if (event.word.load(std::memory_order_acquire) != seen) break;
      return ERROR_TIMEOUT;
    }
  }
  if (!ref.Valid()) return ERROR_INVALID_HANDLE;
  return NO_ERROR;
}

APIRET DosQueryEventSem(HEV hev, ULONG* count) {
  Namespace* ns = nullptr;
  Ref ref;
  if (const APIRET rc = Lookup(hev, Kind::Event, &ns, &ref); rc != NO_ERROR) return rc;
  if (count == nullptr) return ERROR_INVALID_PARAMETER;
  *count = ref.object->event.count.load(std::memory_order_acquire);
  return ref.Valid() ? NO_ERROR : ERROR_INVALID_HANDLE;
}

}  // namespace os2
