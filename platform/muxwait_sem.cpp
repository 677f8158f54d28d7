// Muxwait semaphores: a list of member events (or mutexes) kept in the shared table, so
// that a named muxwait works from every process. A wait looks at its members and sleeps
// until one of them may have changed, in the way that WayOf (muxwait_way.h) chooses. An
// edit of the list wakes every way of sleeping, so that a member added meanwhile is seen
// at once. A wait that changes its way (the list grew or shrank across the size of the
// wide watch) carries what it saw of the members into the new way.

#include <algorithm>
#include <atomic>
#include <utility>
#include <vector>

#include "platform/muxwait_way.h"
#include "platform/muxwait_wide.h"
#include "platform/os2.h"
#include "platform/sem_futex.h"
#include "platform/sem_objects.h"
#include "platform/sem_post_marks.h"

namespace os2 {

using namespace sem;

namespace {

constexpr std::uint32_t kLargestClass = 20;  // 1,048,576 members
constexpr std::uint32_t kPosted = 1;

void CopyMember(const Member& from, Member& to) {
  to.object.store(from.object.load());
  to.objectGen.store(from.objectGen.load());
  to.user.store(from.user.load());
}

struct NewMember {
  Ref ref;
  ULONG user;
};

struct MuxInit {
  ULONG attr;
  Kind memberKind;
  std::vector<NewMember> members;
};

// A member handle of this process: an event or a mutex.
APIRET ResolveMember(Namespace& ns, HSEM hsem, Ref* ref, Kind* kind) {
  if (Resolve(ns, hsem, Kind::Event, ref) == NO_ERROR) {
    *kind = Kind::Event;
    return NO_ERROR;
  }
  if (Resolve(ns, hsem, Kind::Mutex, ref) == NO_ERROR) {
    *kind = Kind::Mutex;
    return NO_ERROR;
  }
  return ERROR_INVALID_HANDLE;
}

std::uint32_t ClassFor(std::uint32_t count) {
  std::uint32_t blockClass = kSmallestClass;
  while ((1u << blockClass) < count) ++blockClass;
  return blockClass;
}

APIRET InitMuxWait(Namespace& ns, Object& object, void* context) REQUIRES(ns) {
  const auto& init = *static_cast<const MuxInit*>(context);
  MuxPart& mux = object.mux;
  mux.edits.fetch_add(1, std::memory_order_seq_cst);  // never reset: no waiter of an earlier muxwait mistakes it
  mux.attr.store(init.attr);
  mux.memberKind.store(static_cast<std::uint32_t>(init.memberKind));
  mux.count.store(0);
  mux.block.store(0);
  mux.blockClass.store(0);
  const auto count = static_cast<std::uint32_t>(init.members.size());
  const std::uint32_t blockClass = ClassFor(count);
  const std::uint32_t block = AllocMemberBlock(ns, blockClass);
  if (block == 0) return ERROR_TOO_MANY_SEMAPHORES;
  for (std::uint32_t i = 0; i < count; ++i) {
    const NewMember& m = init.members[i];
    if (!m.ref.Valid()) {
      FreeMemberBlock(ns, block, blockClass);
      return ERROR_INVALID_HANDLE;
    }
    Member& slot = ns.table.member(block - 1 + i);
    slot.object.store(m.ref.index);
    slot.objectGen.store(m.ref.gen);
    slot.user.store(m.user);
  }
  mux.block.store(block);
  mux.blockClass.store(blockClass);
  mux.count.store(count);
  if (WideApplies(mux)) CountWideMembers(ns, mux, 1);
  return NO_ERROR;
}

// Looks at the members (under the table lock; not annotated, as the analysis cannot tie Ns
// to the lock its caller takes), for the ways that read every member.
// `Seen` holds each event member's word from its first sighting in this wait: a word that
// changed since was posted, even if reset again.
class MemberScan {
 public:
  MemberScan(Namespace& ns, MuxPart& mux, TID tid) : Ns(ns), Mux(mux), Tid(tid) {}
  // NO_ERROR or ERROR_SEM_OWNER_DIED with *user when the wait is over, ERROR_TIMEOUT when
  // it goes on.
  APIRET Look(ULONG* user);
  // After a look that found nothing, for Way::MemberWords: the words to sleep on, each
  // with the value this wait first saw in it (a word that changed since ends the sleep at
  // once), and the edit word.
  void SleepWords(std::vector<WatchedWord>& words) const;
  // What this wait saw while it looked another way; sightings of its own give way.
  void Adopt(const Sightings& earlier);
  // Without the table lock, after a wake-up on the post word: true when a look would find
  // nothing new for sure (the list is the one of the last look, none of its event members
  // is posted, none of their words changed since it was sighted), so that the wait goes
  // back to sleep at once. False whenever in doubt: the look under the lock decides.
  bool NothingNew() const;
  const Sightings& Seen() const { return Sighted; }
  // The futex bits of the posts that concern this wait on the post word (PostBit of every
  // event member; every bit for mutex members), as of the last sighting of the list.
  std::uint32_t PostBits() const { return Bits; }
  // The member words read since the last call.
  std::uint64_t TakeReads() { return std::exchange(Reads, 0); }

 private:
  // Reads the word of every open event member that this wait has not seen yet.
  void SightNewMembers();
  bool EventFired(const Member& member, const Object& object);
  APIRET LookAny(ULONG* user);
  APIRET LookAllEvents(ULONG* user);
  APIRET LookAllMutexes(ULONG* user);

  Namespace& Ns;
  MuxPart& Mux;
  const TID Tid;  // the waiting thread's ordinal, for the mutexes it takes
  Sightings Sighted;
  bool Sighting = true;   // the list is new to this scan: every member is sighted first
  std::uint32_t Edits = 0;  // the muxwait's edit count at the last sighting
  std::uint32_t Bits = kAnyBits;
  std::uint64_t Reads = 0;  // member words read since the last TakeReads
};

void MemberScan::SightNewMembers() {
  const std::uint32_t count = Mux.count.load();
  const std::uint32_t block = Mux.block.load();
  Edits = Mux.edits.load();
  Bits = kAnyBits;
  if (Mux.memberKind.load() != static_cast<std::uint32_t>(Kind::Event)) return;
  Bits = 0;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = Ns.table.member(block - 1 + i);
    const Object& object = Ns.table.object(member.object.load());
    Bits |= PostBit(member.object.load());
    if (Sighted.contains(Identity(member))) continue;
    ++Reads;
    // Acquire, as every read of a member's word (EventFired).
    Sighted.emplace(Identity(member), object.event.word.load(std::memory_order_acquire));
  }
}

bool MemberScan::EventFired(const Member& member, const Object& object) {
  ++Reads;
  // Acquire: a wait that ends on this member sees what its poster (or the resetter that
  // followed it) wrote before (event_sem.cpp).
  const std::uint32_t word = object.event.word.load(std::memory_order_acquire);
  if (object.gen.load() != member.objectGen.load()) return false;
  if ((word & kPosted) != 0) return true;
  const auto seen = Sighted.find(Identity(member));
  return seen != Sighted.end() && seen->second != word;
}

bool MemberScan::NothingNew() const {
  // Read like a sequence lock: the edit count moves on under the table lock before the
  // list changes, so a count that is the same before and after the reads of the list
  // means they saw the list of the last look. The reads of the list are acquire (Identity
  // reads seq_cst): one that sees an edit's store makes the count's move before it
  // visible to the second read of the count. The indices are checked against the
  // table's bounds, since a list read during an edit may hold anything.
  if (Sighting || Mux.edits.load(std::memory_order_acquire) != Edits) return false;
  if (Mux.memberKind.load(std::memory_order_acquire) != static_cast<std::uint32_t>(Kind::Event)) return false;
  const std::uint32_t count = Mux.count.load(std::memory_order_acquire);
  const std::uint32_t block = Mux.block.load(std::memory_order_acquire);
  if (count >= kMostWatchedWords || block == 0 || block - 1 + count > kPoolEntries) return false;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = Ns.table.member(block - 1 + i);
    const std::uint32_t index = member.object.load(std::memory_order_acquire);
    if (index >= kMaxObjects) return false;
    const auto seen = Sighted.find(Identity(member));
    // Acquire, as every read of a member's word; an answer of false leaves it to the look.
    const std::uint32_t word = Ns.table.object(index).event.word.load(std::memory_order_acquire);
    if (seen == Sighted.end() || seen->second != word || (word & kPosted) != 0) return false;
  }
  return Mux.edits.load(std::memory_order_relaxed) == Edits;
}

void MemberScan::Adopt(const Sightings& earlier) {
  for (const auto& [identity, word] : earlier) Sighted.insert_or_assign(identity, word);
  Sighting = true;  // members the other way did not see are sighted at the next look
}

APIRET MemberScan::Look(ULONG* user) {
  if (Sighting || Edits != Mux.edits.load()) SightNewMembers();
  Sighting = false;
  APIRET rc = ERROR_TIMEOUT;
  const bool all = (Mux.attr.load() & DCMW_WAIT_ALL) != 0;
  const bool mutexes = Mux.memberKind.load() == static_cast<std::uint32_t>(Kind::Mutex);
  if (!all) rc = LookAny(user);
  if (all) rc = mutexes ? LookAllMutexes(user) : LookAllEvents(user);
  return rc;
}

APIRET MemberScan::LookAny(ULONG* user) {
  const std::uint32_t count = Mux.count.load();
  const std::uint32_t block = Mux.block.load();
  const bool mutexes = Mux.memberKind.load() == static_cast<std::uint32_t>(Kind::Mutex);
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = Ns.table.member(block - 1 + i);
    Object& object = Ns.table.object(member.object.load());
    if (object.gen.load() != member.objectGen.load()) continue;  // closed since
    if (mutexes) {
      const APIRET rc = TryRequestMutex(Ns, object.mutex, Tid);
      if (rc == NO_ERROR || rc == ERROR_SEM_OWNER_DIED) {
        *user = member.user.load();
        return rc;
      }
    } else if (EventFired(member, object)) {
      *user = member.user.load();
      return NO_ERROR;
    }
  }
  return ERROR_TIMEOUT;
}

APIRET MemberScan::LookAllEvents(ULONG* user) {
  const std::uint32_t count = Mux.count.load();
  const std::uint32_t block = Mux.block.load();
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = Ns.table.member(block - 1 + i);
    if (!EventFired(member, Ns.table.object(member.object.load()))) return ERROR_TIMEOUT;
    *user = member.user.load();
  }
  return NO_ERROR;
}

APIRET MemberScan::LookAllMutexes(ULONG* user) {
  const std::uint32_t count = Mux.count.load();
  const std::uint32_t block = Mux.block.load();
  std::vector<MutexPart*> taken;
  APIRET result = NO_ERROR;
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = Ns.table.member(block - 1 + i);
    Object& object = Ns.table.object(member.object.load());
    const APIRET rc = object.gen.load() == member.objectGen.load() ? TryRequestMutex(Ns, object.mutex, Tid) : ERROR_TIMEOUT;
    if (rc != NO_ERROR && rc != ERROR_SEM_OWNER_DIED) {
      // All or none: give back what this look took.
      for (MutexPart* mutex : taken) ReleaseMutexOnce(Ns, *mutex);
      return ERROR_TIMEOUT;
    }
    if (rc == ERROR_SEM_OWNER_DIED) result = rc;
    taken.push_back(&object.mutex);
    *user = member.user.load();
  }
  return result;
}

void MemberScan::SleepWords(std::vector<WatchedWord>& words) const {
  words.clear();
  const std::uint32_t count = Mux.count.load();
  const std::uint32_t block = Mux.block.load();
  for (std::uint32_t i = 0; i < count; ++i) {
    const Member& member = Ns.table.member(block - 1 + i);
    Object& object = Ns.table.object(member.object.load());
    if (object.gen.load() != member.objectGen.load()) continue;  // closed since
    const auto seen = Sighted.find(Identity(member));
    if (seen != Sighted.end()) words.push_back({&object.event.word, seen->second});
  }
  // The edit count this scan sighted the list at: an edit since ends the sleep at once.
  words.push_back({&Mux.edits, Edits});
}

// Sleeps on the namespace's post word while it still holds `posts`, until a post of one of
// `bits` (or an edit, a mutex release) wakes it; TimedOut when the deadline or the slice
// passed. A post of another event moves the word on all the same, so that a wait about to
// sleep looks again rather than miss a post of its own.
WaitResult SleepOnPosts(Header& header, std::uint32_t posts, const Deadline& deadline, long sliceMs,
                        std::uint32_t bits) {
  // seq_cst with the poster's move of the word and its read of the count: either a
  // poster's move of the word is seen here, or the poster sees this sleeper and wakes it
  // (WakeMuxWaiters, DosPostEventSem).
  header.postSleepers.fetch_add(1, std::memory_order_seq_cst);
  WaitResult result = WaitResult::Woken;
  if (header.posts.load(std::memory_order_seq_cst) == posts) {
    result = FutexWaitSlice(header.posts, posts, deadline, sliceMs, bits);
  }
  header.postSleepers.fetch_sub(1, std::memory_order_seq_cst);
  return result;
}

// After the list of `mux` changed (or the muxwait ended): every way of sleeping wakes, so
// that its waits look at the list anew. The edit count moved on under the table lock
// before; the marks and post words move on here, after it, so that a wait that looked
// at the old list sleeps on a value that no longer holds.
void WakeEveryWay(Namespace& ns, MuxPart& mux) {
  FutexWakeAll(mux.edits);
  MoveMarksOn(ns);
  WakeMuxWaiters(ns);
}

// The muxwait is still open and `hsem` is a member handle of this process.
APIRET ResolveEdit(Namespace& ns, const Ref& mux, HSEM hsem, Ref* member, Kind* kind) REQUIRES(ns) {
  if (!mux.Valid()) return ERROR_INVALID_HANDLE;
  return ResolveMember(ns, hsem, member, kind);
}

// Looks up the muxwait and one member handle of this process, then runs edit(ns, mux,
// member, kind) under the table lock.
template <typename Edit>
APIRET EditMembers(HMUX hmux, HSEM hsem, Edit edit) {
  Namespace* ns = nullptr;
  Ref muxRef;
  if (const APIRET rc = Lookup(hmux, Kind::MuxWait, &ns, &muxRef); rc != NO_ERROR) return rc;
  MuxPart& mux = muxRef.object->mux;
  APIRET rc = ERROR_INVALID_HANDLE;
  {
    TableLock lock(*ns);
    Ref ref;
    Kind kind = Kind::Free;
    if (ResolveEdit(*ns, muxRef, hsem, &ref, &kind) != NO_ERROR) return ERROR_INVALID_HANDLE;
    // Moved on before the list changes, so that an edit cut short by the death of its
    // process still tells the waiters to look at the list anew.
    mux.edits.fetch_add(1, std::memory_order_seq_cst);
    rc = edit(ns, mux, ref, kind);
  }
  WakeEveryWay(*ns, mux);
  return rc;
}

}  // namespace

namespace sem {

std::uint32_t AllocMemberBlock(Namespace& ns, std::uint32_t blockClass) {
  Header& header = ns.table.header();
  if (const std::uint32_t head = header.poolFree[blockClass].load(); head != 0) {
    header.poolFree[blockClass].store(ns.table.member(head - 1).object.load());
    return head;
  }
  const std::uint32_t high = header.poolHighWater.load();
  const std::uint32_t size = 1u << blockClass;
  if (high + size > kPoolEntries) return 0;
  header.poolHighWater.store(high + size);
  return high + 1;
}

void FreeMemberBlock(Namespace& ns, std::uint32_t block, std::uint32_t blockClass) {
  Header& header = ns.table.header();
  ns.table.member(block - 1).object.store(header.poolFree[blockClass].load());
  header.poolFree[blockClass].store(block);
}

void DestroyMuxWait(Namespace& ns, Object& object) {
  MuxPart& mux = object.mux;
  mux.edits.fetch_add(1, std::memory_order_seq_cst);
  if (WideApplies(mux)) CountWideMembers(ns, mux, -1);
  if (mux.blockClass.load() != 0) FreeMemberBlock(ns, mux.block.load(), mux.blockClass.load());
  mux.block.store(0);
  mux.blockClass.store(0);
  mux.count.store(0);
  // A thread of this process that still waits on it looks again and finds it closed.
  WakeEveryWay(ns, mux);
}

}  // namespace sem

APIRET DosCreateMuxWaitSem(const char* name, HMUX* phmux, ULONG count, const SEMRECORD* records, ULONG attr) {
  if (phmux == nullptr || (count > 0 && records == nullptr)) return ERROR_INVALID_PARAMETER;
  const ULONG mode = attr & (DCMW_WAIT_ANY | DCMW_WAIT_ALL);
  if (mode != DCMW_WAIT_ANY && mode != DCMW_WAIT_ALL) return ERROR_INVALID_PARAMETER;
  if (count > (1u << kLargestClass)) return ERROR_TOO_MANY_SEMAPHORES;
  APIRET rc = NO_ERROR;
  Namespace* ns = Namespace::Get(&rc);
  if (ns == nullptr) return rc;
  MuxInit init{attr, Kind::Free, {}};
  init.members.reserve(count);
  for (ULONG i = 0; i < count; ++i) {
    NewMember member{{}, records[i].ulUser};
    Kind kind = Kind::Free;
    if (ResolveMember(*ns, records[i].hsemCur, &member.ref, &kind) != NO_ERROR) return ERROR_INVALID_HANDLE;
    if (init.memberKind != Kind::Free && kind != init.memberKind) return ERROR_WRONG_TYPE;
    init.memberKind = kind;
    init.members.push_back(member);
  }
  std::vector<std::uint32_t> indices;
  indices.reserve(count);
  for (const NewMember& m : init.members) indices.push_back(m.ref.index);
  std::sort(indices.begin(), indices.end());
  if (std::adjacent_find(indices.begin(), indices.end()) != indices.end()) return ERROR_DUPLICATE_HANDLE;
  return CreateObject(Kind::MuxWait, name, attr, InitMuxWait, &init, phmux);
}

APIRET DosOpenMuxWaitSem(const char* name, HMUX* phmux) { return OpenObject(Kind::MuxWait, name, phmux); }

APIRET DosCloseMuxWaitSem(HMUX hmux) { return CloseObject(Kind::MuxWait, hmux); }

APIRET DosAddMuxWaitSem(HMUX hmux, const SEMRECORD* record) {
  if (record == nullptr) return ERROR_INVALID_PARAMETER;
  return EditMembers(hmux, record->hsemCur, [record](Namespace* ns, MuxPart& mux, const Ref& ref, Kind kind) {
    const std::uint32_t count = mux.count.load();
    if (count > 0 && mux.memberKind.load() != static_cast<std::uint32_t>(kind)) return ERROR_WRONG_TYPE;
    std::uint32_t block = mux.block.load();
    for (std::uint32_t i = 0; i < count; ++i) {
      const Member& member = ns->table.member(block - 1 + i);
      if (member.object.load() == ref.index && member.objectGen.load() == ref.gen) return ERROR_DUPLICATE_HANDLE;
    }
    std::uint32_t blockClass = mux.blockClass.load();
    if (blockClass == 0 || count == (1u << blockClass)) {
      // Grow: copy into a block twice the size, then let the old one go.
      const std::uint32_t newClass = blockClass == 0 ? kSmallestClass : blockClass + 1;
      if (newClass > kLargestClass) return ERROR_TOO_MANY_SEMAPHORES;
      const std::uint32_t newBlock = AllocMemberBlock(*ns, newClass);
      if (newBlock == 0) return ERROR_TOO_MANY_SEMAPHORES;
      for (std::uint32_t i = 0; i < count; ++i)
        CopyMember(ns->table.member(block - 1 + i), ns->table.member(newBlock - 1 + i));
      mux.block.store(newBlock);
      mux.blockClass.store(newClass);
      if (blockClass != 0) FreeMemberBlock(*ns, block, blockClass);
      block = newBlock;
      blockClass = newClass;
    }
    const bool wasWide = WideApplies(mux);
    Member& added = ns->table.member(block - 1 + count);
    added.object.store(ref.index);
    added.objectGen.store(ref.gen);
    added.user.store(record->ulUser);
    mux.memberKind.store(static_cast<std::uint32_t>(kind));
    mux.count.store(count + 1);
    if (wasWide) CountWideMember(*ns, ref.index, ref.gen, 1);
    if (!wasWide && WideApplies(mux)) CountWideMembers(*ns, mux, 1);
    return NO_ERROR;
  });
}

APIRET DosDeleteMuxWaitSem(HMUX hmux, HSEM hsem) {
  return EditMembers(hmux, hsem, [](Namespace* ns, MuxPart& mux, const Ref& ref, Kind) {
    const std::uint32_t count = mux.count.load();
    const std::uint32_t block = mux.block.load();
    for (std::uint32_t i = 0; i < count; ++i) {
      const Member& member = ns->table.member(block - 1 + i);
      if (member.object.load() != ref.index || member.objectGen.load() != ref.gen) continue;
      const bool wasWide = WideApplies(mux);
      if (wasWide) CountWideMember(*ns, ref.index, ref.gen, -1);
      for (std::uint32_t j = i; j + 1 < count; ++j)
        CopyMember(ns->table.member(block + j), ns->table.member(block - 1 + j));
      mux.count.store(count - 1);
      if (count == 1) mux.memberKind.store(static_cast<std::uint32_t>(Kind::Free));
      if (wasWide && !WideApplies(mux)) CountWideMembers(*ns, mux, -1);
      return NO_ERROR;
    }
    return ERROR_INVALID_HANDLE;
  });
}

APIRET DosWaitMuxWaitSem(HMUX hmux, ULONG timeout, ULONG* user) {
  return WaitMuxWaitWith(hmux, timeout, user, MUXWAITOPTIONS{});
}

APIRET WaitMuxWaitWith(HMUX hmux, ULONG timeout, ULONG* user, const MUXWAITOPTIONS& options) {
  Namespace* ns = nullptr;
  Ref ref;
  if (const APIRET rc = Lookup(hmux, Kind::MuxWait, &ns, &ref); rc != NO_ERROR) return rc;
  if (user == nullptr) return ERROR_INVALID_PARAMETER;
  Header& header = ns->table.header();
  MuxPart& mux = ref.object->mux;
  MemberScan scan(*ns, mux, DosCurrentThreadId());
  WideWatch* wide = nullptr;
  bool looked = false;     // this wait has looked at its members
  bool lookedWide = false;  // its last look was the wide watch's
  bool fullLook = false;
  const Deadline deadline(timeout);
  APIRET rc = ERROR_TIMEOUT;
  std::vector<WatchedWord> watched;
  WatchedWord marks{};
  Way way = Way::Posts;
  for (;;) {
    // Read before the look: a post after it moves the word on, so the sleep below ends.
    // Acquire: a poster moves it on after it set its bit, so a look that follows a read of
    // the moved word finds the bit.
    const std::uint32_t posts = header.posts.load(std::memory_order_acquire);
    // Any post in the namespace wakes the waits on the post word; most of those wake-ups
    // concern other semaphores, and the wait sleeps again without the table lock, so that
    // it holds up no other thread's look.
    const bool nothingNew = looked && way == Way::Posts && !lookedWide && !fullLook && scan.NothingNew();
    if (!nothingNew) {
      TableLock lock(*ns);
      if (!ref.Valid()) {
        rc = ERROR_INVALID_HANDLE;
      } else if (mux.count.load() == 0) {
        rc = ERROR_EMPTY_MUXWAIT;
      } else {
        way = WayOf(mux);
        if (way == Way::Marks) {
          if (wide == nullptr) wide = &WideWatchOf(ref);
          const Sightings* earlier = looked && !lookedWide ? &scan.Seen() : nullptr;
          rc = wide->Look(*ns, ref, !looked, fullLook, earlier, user, &marks);
        } else {
          if (looked && lookedWide) scan.Adopt(wide->Seen());
          rc = scan.Look(user);
          if (rc == ERROR_TIMEOUT && way == Way::MemberWords) scan.SleepWords(watched);
        }
        const std::uint64_t reads = scan.TakeReads() + (wide != nullptr ? wide->TakeReads() : 0);
        if (options.memberReads != nullptr) *options.memberReads += reads;
        looked = true;
        lookedWide = way == Way::Marks;
        fullLook = false;
      }
      if (rc != ERROR_TIMEOUT) break;
    }
    // The slice bounds the delay when a poster died between its post and the wake-up of
    // the sleepers; the look after it reads every member.
    const long slice = options.sliceMs;
    WaitResult woken = WaitResult::Woken;
    if (way == Way::MemberWords) woken = FutexWaitAny(watched.data(), watched.size(), deadline, slice);
    if (way == Way::Marks) woken = FutexWaitSlice(*marks.word, marks.value, deadline, slice);
    if (way == Way::Posts) woken = SleepOnPosts(header, posts, deadline, slice, scan.PostBits());
    if (woken == WaitResult::TimedOut) {
      if (deadline.Passed()) break;
      fullLook = true;
    }
  }
  return rc;
}

}  // namespace os2
