// Objects, names and handles in the shared table, common to events, mutexes and muxwaits.
//
// Every change of the table's lists happens under the table lock, in an order that lets
// Recover rebuild them from the primary records (objects, handle records, process slots)
// when a holder of the lock died half way.

#include "platform/sem_objects.h"

#include <cstring>
#include <vector>

#include "platform/muxwait_wide.h"
#include "platform/sem_futex.h"
#include "platform/sem_names.h"

namespace os2::sem {

namespace {

// A handle holds the record's index + 1 in its low kHandleIndexBits bits and a tag in the bits
// above. This mask is the largest tag that fits, so the tags of one record repeat after kTagMask +
// 1 reuses.
constexpr std::uint32_t kTagMask = (1u << (32 - kHandleIndexBits)) - 1;

// A generation is odd while its record is in use and even while it is free. Allocation and release
// each add 1, so a generation that was noted earlier stops matching as soon as the record is
// freed.
bool Live(std::uint32_t gen) { return (gen & 1) != 0; }
// The lowest bit only says live or free, so the tag leaves it out: generation 5 gives tag 2, and
// the next live generation, 7, gives tag 3.
std::uint32_t Tag(std::uint32_t gen) { return (gen >> 1) & kTagMask; }
// The index is stored plus 1 so that 0 can mean "no handle", which OpenObject relies on. Index 0
// with generation 3 has tag 1 and gives (1 << kHandleIndexBits) | 1.
ULONG HandleOf(std::uint32_t index, std::uint32_t gen) { return (Tag(gen) << kHandleIndexBits) | (index + 1); }

std::string_view NameOf(const Object& object) { return {object.name, object.nameLength.load()}; }

// The bucket of a name, and the object of that name (index + 1, 0 when none).
std::uint32_t Find(Namespace& ns, std::string_view name, std::uint32_t hash) REQUIRES(ns) {
  for (std::uint32_t link = ns.table.bucket(hash % kHashBuckets).load(); link != 0;) {
    const Object& object = ns.table.object(link - 1);
    // The stored hash is the full one, not the bucket number, so most other names in the same
    // bucket are passed over without comparing text. SameName still decides, as two names can
    // share a hash.
    if (object.hash.load() == hash && SameName(NameOf(object), name)) return link;
    link = object.nextInBucket.load();
  }
  return 0;
}

// Puts the object at the head of its bucket. Its hash must be stored already, since that picks the
// bucket. The object's own link is set before the bucket points to it; the other way round, the
// rest of the chain would be cut off in between.
void InsertName(Namespace& ns, std::uint32_t index) REQUIRES(ns) {
  Object& object = ns.table.object(index);
  Word& bucket = ns.table.bucket(object.hash.load() % kHashBuckets);
  object.nextInBucket.store(bucket.load());
  bucket.store(index + 1);
}

void RemoveName(Namespace& ns, std::uint32_t index) REQUIRES(ns) {
  Object& object = ns.table.object(index);
  // Follows the link words rather than the objects, so the bucket head and a link inside the chain
  // are changed by the same store.
  Word* link = &ns.table.bucket(object.hash.load() % kHashBuckets);
  while (link->load() != 0) {
    if (link->load() == index + 1) {
      link->store(object.nextInBucket.load());
      break;
    }
    link = &ns.table.object(link->load() - 1).nextInBucket;
  }
  object.nextInBucket.store(0);
}

// A new object record (odd generation), or kMaxObjects when the table is full.
std::uint32_t AllocObject(Namespace& ns) REQUIRES(ns) {
  Header& header = ns.table.header();
  std::uint32_t index = kMaxObjects;
  // Freed records are used before new ones. A record popped here stays even until the end of the
  // function; if the process dies in between, Recover finds it free and puts it back in the list.
  if (const std::uint32_t head = header.objectFreeHead.load(); head != 0) {
    index = head - 1;
    header.objectFreeHead.store(ns.table.object(index).nextFree.load());
  } else if (const std::uint32_t high = header.objectHighWater.load(); high < kMaxObjects) {
    index = high;
    // The high-water mark rises before the generation turns odd, because Recover and CheckTable
    // scan only the records below it and would miss a live object above it.
    header.objectHighWater.store(high + 1);
  } else {
    return kMaxObjects;
  }
  Object& object = ns.table.object(index);
  object.nextFree.store(0);
  object.handles.store(0);
  object.flags.store(0);
  object.nameLength.store(0);
  object.nextInBucket.store(0);
  // Turning the generation odd comes last, after the fields of the previous use are cleared. From
  // here on Recover takes the record for an object, and frees it if no handle reaches it.
  object.gen.fetch_add(1);
  return index;
}

void PushFreeObject(Namespace& ns, std::uint32_t index) REQUIRES(ns) {
  Header& header = ns.table.header();
  ns.table.object(index).nextFree.store(header.objectFreeHead.load());
  header.objectFreeHead.store(index + 1);
}

// Runs only when no handle is left: after the last ReleaseHandle, after a failed CreateObject, or
// from Recover. The part that belongs to the kind is destroyed first, while kind and flags are
// still in place to choose the steps.
void FreeObject(Namespace& ns, std::uint32_t index) REQUIRES(ns) {
  Object& object = ns.table.object(index);
  const auto kind = static_cast<Kind>(object.kind.load());
  bool reusable = true;
  if (kind == Kind::Event) DestroyEvent(ns, object);
  if (kind == Kind::Mutex) reusable = DestroyMutex(ns, object);
  if (kind == Kind::MuxWait) DestroyMuxWait(ns, object);
  if ((object.flags.load() & kNamed) != 0) RemoveName(ns, index);
  if (!reusable) {
    // A mutex that DestroyMutex does not give back for reuse keeps its odd generation and stays
    // out of the free list, so AllocObject cannot hand it out again. The store also drops kNamed,
    // as the name has just left its bucket.
    object.flags.store(kRetired);
    return;
  }
  object.flags.store(0);
  object.kind.store(static_cast<std::uint32_t>(Kind::Free));
  // The even generation makes every reference that noted the old one stale. It is set before the
  // record enters the free list; a death between the two steps is mended by Recover, which lists
  // all even records.
  object.gen.fetch_add(1, std::memory_order_release);
  PushFreeObject(ns, index);
}

std::uint32_t AllocHandle(Namespace& ns) REQUIRES(ns) {
  Header& header = ns.table.header();
  if (const std::uint32_t head = header.handleFreeHead.load(); head != 0) {
    const std::uint32_t next = ns.table.handle(head - 1).nextFree.load();
    header.handleFreeHead.store(next);
    // Taking the last free record must clear the tail too. Otherwise PushFreeHandle would append
    // the next freed record to one that is in use, and the head would stay 0.
    if (next == 0) header.handleFreeTail.store(0);
    return head - 1;
  }
  const std::uint32_t high = header.handleHighWater.load();
  if (high >= kMaxHandles) return kMaxHandles;
  header.handleHighWater.store(high + 1);
  return high;
}

// Handle records are reused oldest first, so that a closed handle's tag comes back late.
void PushFreeHandle(Namespace& ns, std::uint32_t index) REQUIRES(ns) {
  Header& header = ns.table.header();
  ns.table.handle(index).nextFree.store(0);
  if (const std::uint32_t tail = header.handleFreeTail.load(); tail != 0) {
    ns.table.handle(tail - 1).nextFree.store(index + 1);
  } else {
    header.handleFreeHead.store(index + 1);
  }
  header.handleFreeTail.store(index + 1);
}

// Adds the handle at the front of the process's doubly linked list. The links are index + 1, with
// 0 for the end, so a record with prev 0 is the first one and UnlinkFromProcess then changes
// firstHandle instead of a neighbour.
void LinkToProcess(Namespace& ns, std::uint32_t index, std::uint32_t slot) REQUIRES(ns) {
  ProcessSlot& process = ns.table.process(slot);
  HandleRecord& record = ns.table.handle(index);
  const std::uint32_t first = process.firstHandle.load();
  record.prev.store(0);
  record.next.store(first);
  if (first != 0) ns.table.handle(first - 1).prev.store(index + 1);
  process.firstHandle.store(index + 1);
  process.handleCount.fetch_add(1);
}

void UnlinkFromProcess(Namespace& ns, std::uint32_t index) REQUIRES(ns) {
  HandleRecord& record = ns.table.handle(index);
  ProcessSlot& process = ns.table.process(record.process.load() - 1);
  const std::uint32_t prev = record.prev.load();
  const std::uint32_t next = record.next.load();
  if (prev != 0) {
    ns.table.handle(prev - 1).next.store(next);
  } else {
    process.firstHandle.store(next);
  }
  if (next != 0) ns.table.handle(next - 1).prev.store(prev);
  process.handleCount.fetch_sub(1);
}

// A new handle of this process to a live object.
APIRET NewHandle(Namespace& ns, std::uint32_t objectIndex, ULONG* handle) REQUIRES(ns) {
  const std::uint32_t index = AllocHandle(ns);
  // Nothing has been changed when the table is full, so callers can return the error without
  // undoing a handle.
  if (index == kMaxHandles) return ERROR_TOO_MANY_HANDLES;
  Object& object = ns.table.object(objectIndex);
  HandleRecord& record = ns.table.handle(index);
  record.process.store(ns.Slot() + 1);
  record.object.store(objectIndex);
  record.objectGen.store(object.gen.load());
  record.kind.store(object.kind.load());
  LinkToProcess(ns, index, ns.Slot());
  object.handles.fetch_add(1);
  // The handle becomes valid only here. The release order pairs with the acquire load in Resolve,
  // which takes no lock itself: whoever sees the odd generation also sees the fields stored above.
  // fetch_add returns the old value, so + 1 gives the generation that goes into the tag.
  const std::uint32_t gen = record.gen.fetch_add(1, std::memory_order_release) + 1;
  *handle = HandleOf(index, gen);
  return NO_ERROR;
}

void ReleaseHandle(Namespace& ns, std::uint32_t index) REQUIRES(ns) {
  HandleRecord& record = ns.table.handle(index);
  UnlinkFromProcess(ns, index);
  // Ends the handle for Resolve before the record can be reused. The fields object and objectGen
  // stay readable below, because PushFreeHandle changes only the free-list links and the lock is
  // held.
  record.gen.fetch_add(1, std::memory_order_release);
  const std::uint32_t objectIndex = record.object.load();
  Object& object = ns.table.object(objectIndex);
  PushFreeHandle(ns, index);
  // The count goes down only if the object is still the one this handle was made for. fetch_sub
  // returns the value before the subtraction, so 1 means that this was the last handle and the
  // object goes with it.
  if (object.gen.load() == record.objectGen.load() && object.handles.fetch_sub(1) == 1) FreeObject(ns, objectIndex);
}

// The record of a handle of this process, or kMaxHandles.
std::uint32_t RecordOf(Namespace& ns, ULONG handle, Kind kind) REQUIRES(ns) {
  Ref ref;
  if (Resolve(ns, handle, kind, &ref) != NO_ERROR) return kMaxHandles;
  return (handle & kHandleIndexMask) - 1;
}

// Names given by callers: null or "" for an unnamed object.
bool Unnamed(const char* name) { return name == nullptr || *name == '\0'; }

}  // namespace

// Works without the table lock by reading the record's generation before and after its fields. If
// the handle is closed or its record reused in between, the generations differ and the handle is
// refused, so fields of two different uses are not mixed.
APIRET Resolve(Namespace& ns, ULONG handle, Kind kind, Ref* ref) {
  const std::uint32_t link = handle & kHandleIndexMask;
  if (link == 0 || link > ns.table.header().handleHighWater.load(std::memory_order_acquire)) return ERROR_INVALID_HANDLE;
  const HandleRecord& record = ns.table.handle(link - 1);
  const std::uint32_t gen = record.gen.load(std::memory_order_acquire);
  if (!Live(gen) || Tag(gen) != handle >> kHandleIndexBits) return ERROR_INVALID_HANDLE;
  // A handle counts only in the process whose slot made it, even though the record lies in shared
  // memory, and only for calls of its own kind.
  if (record.process.load() != ns.Slot() + 1 || record.kind.load() != static_cast<std::uint32_t>(kind)) {
    return ERROR_INVALID_HANDLE;
  }
  ref->index = record.object.load();
  ref->gen = record.objectGen.load();
  if (record.gen.load(std::memory_order_acquire) != gen || ref->index >= kMaxObjects) return ERROR_INVALID_HANDLE;
  ref->object = &ns.table.object(ref->index);
  return ref->Valid() ? NO_ERROR : ERROR_INVALID_HANDLE;
}

APIRET Lookup(ULONG handle, Kind kind, Namespace** ns, Ref* ref) {
  APIRET rc = NO_ERROR;
  *ns = Namespace::Get(&rc);
  // A process that cannot reach the namespace has no handles in it, so the caller gets
  // ERROR_INVALID_HANDLE and not the code from Get. *ns is null then.
  if (*ns == nullptr) return ERROR_INVALID_HANDLE;
  return Resolve(**ns, handle, kind, ref);
}

// Checks the arguments before it takes the lock, then builds the object in full before giving it a
// name and a handle. *handle is written only on success.
APIRET CreateObject(Kind kind, const char* name, ULONG attr, InitPart init, void* context, ULONG* handle) {
  if (handle == nullptr) return ERROR_INVALID_PARAMETER;
  const bool named = !Unnamed(name);
  const std::string_view text = named ? std::string_view(name) : std::string_view();
  if (named && CheckName(text) != NO_ERROR) return ERROR_INVALID_NAME;
  APIRET rc = NO_ERROR;
  Namespace* ns = Namespace::Get(&rc);
  if (ns == nullptr) return rc;
  TableLock lock(*ns);
  const std::uint32_t hash = HashName(text);
  if (named && Find(*ns, text, hash) != 0) {
    // The name may be held only by processes that have died since.
    ReapDead(*ns);
    if (Find(*ns, text, hash) != 0) return ERROR_DUPLICATE_NAME;
  }
  const std::uint32_t index = AllocObject(*ns);
  if (index == kMaxObjects) return ERROR_TOO_MANY_SEMAPHORES;
  Object& object = ns->table.object(index);
  object.kind.store(static_cast<std::uint32_t>(kind));
  object.hash.store(hash);
  // CheckName allows at most 255 bytes, so name and terminator take at most 256. An unnamed object
  // gets length 0 and an empty string.
  if (!text.empty()) std::memcpy(object.name, text.data(), text.size());
  object.name[text.size()] = '\0';
  object.nameLength.store(static_cast<std::uint32_t>(text.size()));
  // A failing init still leads to FreeObject and so to the Destroy function of the kind. An init
  // must therefore leave the object in a state that this function can take, even when it stops
  // half way.
  rc = init(*ns, object, context);
  if (rc == NO_ERROR) {
    // A named object is shared whatever attr says. The flags are set before InsertName, so
    // FreeObject knows from kNamed whether there is a name to remove: not after a failed init, but
    // after a failed NewHandle.
    object.flags.store((named ? kNamed : 0) | ((named || (attr & DC_SEM_SHARED) != 0) ? kShared : 0));
    if (named) InsertName(*ns, index);
    ULONG created = 0;
    rc = NewHandle(*ns, index, &created);
    if (rc == NO_ERROR) {
      *handle = created;
      return NO_ERROR;
    }
  }
  FreeObject(*ns, index);
  return rc;
}

APIRET OpenObject(Kind kind, const char* name, ULONG* handle) {
  if (handle == nullptr) return ERROR_INVALID_PARAMETER;
  APIRET rc = NO_ERROR;
  // A handle that is not 0 wins over the name, which is then not looked at. The new handle
  // replaces the old value only on success, and the old handle stays open.
  if (*handle != 0) {
    // Another handle to an object that this process has open already.
    Namespace* ns = Namespace::Get(&rc);
    if (ns == nullptr) return rc;
    TableLock lock(*ns);
    Ref ref;
    rc = Resolve(*ns, *handle, kind, &ref);
    if (rc != NO_ERROR) return rc;
    return NewHandle(*ns, ref.index, handle);
  }
  if (Unnamed(name)) return ERROR_INVALID_PARAMETER;
  const std::string_view text(name);
  if (CheckName(text) != NO_ERROR) return ERROR_INVALID_NAME;
  Namespace* ns = Namespace::Get(&rc);
  if (ns == nullptr) return rc;
  TableLock lock(*ns);
  const std::uint32_t hash = HashName(text);
  std::uint32_t link = Find(*ns, text, hash);
  if (link == 0) return ERROR_SEM_NOT_FOUND;
  // A name whose holders have all died is gone.
  ReapDead(*ns);
  // The lookup is repeated because ReapDead may have freed the object that the first one found.
  // The first lookup spares the walk over all processes when the name does not exist.
  link = Find(*ns, text, hash);
  if (link == 0) return ERROR_SEM_NOT_FOUND;
  // All kinds share one set of names, so the name of a mutex can be found while an event is being
  // opened.
  if (ns->table.object(link - 1).kind.load() != static_cast<std::uint32_t>(kind)) return ERROR_WRONG_TYPE;
  return NewHandle(*ns, link - 1, handle);
}

APIRET CloseObject(Kind kind, ULONG handle) {
  APIRET rc = NO_ERROR;
  Namespace* ns = Namespace::Get(&rc);
  if (ns == nullptr) return ERROR_INVALID_HANDLE;
  TableLock lock(*ns);
  const std::uint32_t record = RecordOf(*ns, handle, kind);
  if (record == kMaxHandles) return ERROR_INVALID_HANDLE;
  // Must come before ReleaseHandle, which frees the object if this was its last handle.
  if (kind == Kind::Mutex) ReleaseIfOwner(*ns, ns->table.object(ns->table.handle(record).object.load()));
  ReleaseHandle(*ns, record);
  return NO_ERROR;
}

// Needs the table lock, as it releases handles and may free objects. The caller's own slot is
// skipped.
void ReapDead(Namespace& ns) {
  const std::uint32_t high = ns.table.header().processHighWater.load();
  for (std::uint32_t slot = 0; slot < high; ++slot) {
    if (slot == ns.Slot() || ns.table.process(slot).inUse.load() == 0) continue;
    if (!ns.ProcessAlive(slot)) ReleaseProcess(ns, slot);
  }
}

void ReleaseProcess(Namespace& ns, std::uint32_t slot) {
  ProcessSlot& process = ns.table.process(slot);
  // Each ReleaseHandle unlinks the first record, so the loop reads the head again instead of
  // following next, which belongs to a record already freed.
  for (std::uint32_t first = process.firstHandle.load(); first != 0; first = process.firstHandle.load()) {
    ReleaseHandle(ns, first - 1);
  }
  // The slot is given up last. If this process dies in the loop, the slot still counts as used and
  // a later ReapDead goes on with the handles that are left.
  process.inUse.store(0);
}

// Throws away all lists and counts and builds them again from the generations and fields of the
// records. Handles come before objects, because the second pass frees objects whose handle count
// is 0. ReapDead comes last, since it walks the rebuilt lists.
void Recover(Namespace& ns) {
  Header& header = ns.table.header();
  const std::uint32_t objects = header.objectHighWater.load();
  const std::uint32_t handles = header.handleHighWater.load();
  const std::uint32_t processes = header.processHighWater.load();

  // Handle records of gone processes or gone objects are dropped; the rest are counted.
  for (std::uint32_t p = 0; p < processes; ++p) {
    ns.table.process(p).firstHandle.store(0);
    ns.table.process(p).handleCount.store(0);
  }
  for (std::uint32_t i = 0; i < objects; ++i) ns.table.object(i).handles.store(0);
  header.handleFreeHead.store(0);
  header.handleFreeTail.store(0);
  for (std::uint32_t i = 0; i < handles; ++i) {
    HandleRecord& record = ns.table.handle(i);
    if (!Live(record.gen.load())) {
      PushFreeHandle(ns, i);
      continue;
    }
    const std::uint32_t process = record.process.load();
    const std::uint32_t objectIndex = record.object.load();
    const bool owned = process >= 1 && process <= processes && ns.table.process(process - 1).inUse.load() != 0;
    // The index is compared first, so that a record with a half-written index does not read
    // outside the objects in use.
    const bool reaches = objectIndex < objects && ns.table.object(objectIndex).gen.load() == record.objectGen.load() &&
                         Live(record.objectGen.load());
    if (!owned || !reaches) {
      // ReleaseHandle would not do here: the record is in no process list at this point and was
      // not counted for its object. An even generation and the free list are enough.
      record.gen.fetch_add(1);
      PushFreeHandle(ns, i);
      continue;
    }
    LinkToProcess(ns, i, process - 1);
    ns.table.object(objectIndex).handles.fetch_add(1);
  }

  // Names and free objects are rebuilt from the objects themselves; an object that no
  // handle reaches any more is freed.
  for (std::uint32_t b = 0; b < kHashBuckets; ++b) {
    if (ns.table.bucket(b).load() != 0) ns.table.bucket(b).store(0);
  }
  header.objectFreeHead.store(0);
  for (std::uint32_t i = 0; i < objects; ++i) {
    Object& object = ns.table.object(i);
    if (!Live(object.gen.load())) {
      PushFreeObject(ns, i);
      continue;
    }
    if ((object.flags.load() & kRetired) != 0) continue;
    // The name goes in even if the object is freed on the next line, because FreeObject takes a
    // named object out of its bucket.
    if ((object.flags.load() & kNamed) != 0) InsertName(ns, i);
    if (object.handles.load() == 0) FreeObject(ns, i);
  }
  // Member blocks that were free are forgotten (the pool's space is not reused): a
  // rebuild happens only after a process died inside a table operation.
  for (auto& head : header.poolFree) head.store(0);
  RecountWideMembers(ns);
  header.recoveries.fetch_add(1);
  // The dead holder, and any other dead process, lose their handles now.
  ReapDead(ns);
}

// Counts handles per object and per process from the handle records alone, then compares the lists
// and stored counters with that. Returns the first problem found, or an empty string. The caller
// must hold the table lock.
std::string CheckTable(Namespace& ns) {
  Header& header = ns.table.header();
  const std::uint32_t objects = header.objectHighWater.load();
  const std::uint32_t handles = header.handleHighWater.load();
  const std::uint32_t processes = header.processHighWater.load();
  std::string problem;
  auto fail = [&](const std::string& text) {
    if (problem.empty()) problem = text;
  };

  std::vector<std::uint32_t> counted(objects, 0);
  std::vector<std::uint32_t> perProcess(processes, 0);
  for (std::uint32_t i = 0; i < handles; ++i) {
    const HandleRecord& record = ns.table.handle(i);
    if (!Live(record.gen.load())) continue;
    const std::uint32_t process = record.process.load();
    const std::uint32_t objectIndex = record.object.load();
    if (process == 0 || process > processes || ns.table.process(process - 1).inUse.load() == 0) {
      fail("handle " + std::to_string(i) + " belongs to no process");
      continue;
    }
    if (objectIndex >= objects || ns.table.object(objectIndex).gen.load() != record.objectGen.load()) {
      fail("handle " + std::to_string(i) + " reaches no object");
      continue;
    }
    if (ns.table.object(objectIndex).kind.load() != record.kind.load()) fail("handle " + std::to_string(i) + " has the wrong kind");
    ++counted[objectIndex];
    ++perProcess[process - 1];
  }
  for (std::uint32_t p = 0; p < processes; ++p) {
    const ProcessSlot& process = ns.table.process(p);
    std::uint32_t walked = 0, prev = 0;
    // The step limit ends the walk if the list runs in a circle. With 3 handle records it stops
    // after 4 steps, and 4 cannot equal the number counted, so the circle is reported below.
    for (std::uint32_t link = process.firstHandle.load(); link != 0 && walked <= handles; ++walked) {
      const HandleRecord& record = ns.table.handle(link - 1);
      if (record.prev.load() != prev) fail("process " + std::to_string(p) + ": broken back link");
      if (record.process.load() != p + 1 || !Live(record.gen.load())) fail("process " + std::to_string(p) + ": foreign handle in list");
      prev = link;
      link = record.next.load();
    }
    if (walked != perProcess[p] || process.handleCount.load() != perProcess[p]) {
      fail("process " + std::to_string(p) + ": handle list does not match its handles");
    }
  }
  std::vector<bool> isFree(objects, false);
  std::uint32_t steps = 0;
  for (std::uint32_t link = header.objectFreeHead.load(); link != 0 && steps <= objects; ++steps) {
    // The range test stands first because the other two use the link as an index. A record met a
    // second time means a circle or a double entry.
    if (link > objects || Live(ns.table.object(link - 1).gen.load()) || isFree[link - 1]) {
      fail("object free list is broken");
      break;
    }
    isFree[link - 1] = true;
    link = ns.table.object(link - 1).nextFree.load();
  }
  for (std::uint32_t i = 0; i < objects; ++i) {
    const Object& object = ns.table.object(i);
    const std::string which = "object " + std::to_string(i);
    if (!Live(object.gen.load())) {
      if (!isFree[i]) fail(which + " is free but not in the free list");
      continue;
    }
    if (object.handles.load() != counted[i]) fail(which + ": handle count " + std::to_string(object.handles.load()) + " but " + std::to_string(counted[i]) + " handles");
    const bool retired = (object.flags.load() & kRetired) != 0;
    if (!retired && counted[i] == 0) fail(which + " has no handle");
    // Comparing with i + 1 also catches two objects of the same name: Find returns only one of
    // them, and the other fails here.
    if ((object.flags.load() & kNamed) != 0 && Find(ns, NameOf(object), object.hash.load()) != i + 1) {
      fail(which + " cannot be found by its name");
    }
    const auto kind = static_cast<Kind>(object.kind.load());
    if (kind == Kind::Event && !retired) {
      // The lowest bit of the event word is the posted state, and it must be set exactly when the
      // post count is above 0.
      const bool posted = (object.event.word.load() & 1) != 0;
      if (posted != (object.event.count.load() > 0)) fail(which + ": posted state and post count disagree");
    }
    if (kind == Kind::Mutex && !retired && (object.mutex.count.load() > 0) != (object.mutex.ownerToken.load() != 0)) {
      fail(which + ": request count and owner disagree");
    }
    // A block of class c has room for 1 << c members, so class 6 holds up to 64. Class 0 is left
    // out of this test.
    if (kind == Kind::MuxWait && object.mux.blockClass.load() != 0 &&
        object.mux.count.load() > (1u << object.mux.blockClass.load())) {
      fail(which + ": more members than room");
    }
  }
  std::vector<std::uint32_t> wide(objects, 0);
  for (std::uint32_t i = 0; i < objects; ++i) {
    const Object& object = ns.table.object(i);
    if (!Live(object.gen.load()) || object.kind.load() != static_cast<std::uint32_t>(Kind::MuxWait) ||
        !WideApplies(object.mux)) {
      continue;
    }
    // Members are counted one by one, so an event that is listed twice in a muxwait counts twice.
    // Members whose event has been freed since, seen by its generation, are left out.
    for (std::uint32_t m = 0; m < object.mux.count.load(); ++m) {
      const Member& member = ns.table.member(object.mux.block.load() - 1 + m);
      const std::uint32_t target = member.object.load();
      if (target < objects && ns.table.object(target).gen.load() == member.objectGen.load()) ++wide[target];
    }
  }
  for (std::uint32_t i = 0; i < objects; ++i) {
    const Object& object = ns.table.object(i);
    if (Live(object.gen.load()) && object.kind.load() == static_cast<std::uint32_t>(Kind::Event) &&
        object.event.wideMuxes.load() != wide[i]) {
      fail("object " + std::to_string(i) + ": held by " + std::to_string(wide[i]) + " wide muxwaits, counted " +
           std::to_string(object.event.wideMuxes.load()));
    }
  }
  for (std::uint32_t b = 0; b < kHashBuckets; ++b) {
    steps = 0;
    for (std::uint32_t link = ns.table.bucket(b).load(); link != 0 && steps <= objects; ++steps) {
      const Object& object = ns.table.object(link - 1);
      if (link > objects || !Live(object.gen.load()) || (object.flags.load() & kNamed) == 0 ||
          object.hash.load() % kHashBuckets != b) {
        fail("bucket " + std::to_string(b) + " holds a stale entry");
        break;
      }
      link = object.nextInBucket.load();
    }
  }
  return problem;
}

// The word moves on even when nobody is counted as asleep, because a futex wait on the old value
// then returns at once. Only the system call is saved in that case.
void WakeMuxWaiters(Namespace& ns) {
  Header& header = ns.table.header();
  // seq_cst with the sleeper count: either a muxwait about to sleep sees the word move on,
  // or this load sees it counted.
  header.posts.fetch_add(1, std::memory_order_seq_cst);
  if (header.postSleepers.load(std::memory_order_seq_cst) != 0) FutexWakeAll(header.posts);
}

}  // namespace os2::sem

namespace os2 {

// Copies the entries under the lock and calls visit after letting it go, so a slow visitor does
// not hold up other processes. What visit sees may therefore be out of date already.
APIRET DosEnumNamedObjects(void (*visit)(const NamedObjectInfo&, void*), void* context) {
  using namespace sem;
  if (visit == nullptr) return ERROR_INVALID_PARAMETER;
  APIRET rc = NO_ERROR;
  Namespace* ns = Namespace::Get(&rc);
  if (ns == nullptr) return rc;
  std::vector<NamedObjectInfo> found;
  {
    TableLock lock(*ns);
    // Names held only by dead processes are dropped first, so they are not listed.
    ReapDead(*ns);
    const std::uint32_t objects = ns->table.header().objectHighWater.load();
    for (std::uint32_t i = 0; i < objects; ++i) {
      const Object& object = ns->table.object(i);
      if (!Live(object.gen.load()) || (object.flags.load() & (kNamed | kRetired)) != kNamed) continue;
      NamedObjectInfo info{};
      info.kind = static_cast<ObjectKind>(object.kind.load());
      std::memcpy(info.name, object.name, object.nameLength.load());
      info.name[object.nameLength.load()] = '\0';
      info.handles = object.handles.load();
      if (info.kind == ObjectKind::Event) info.state = object.event.count.load();
      // For a mutex without an owner, state and ownerPid keep the zeros they were initialised
      // with.
      if (info.kind == ObjectKind::Mutex && object.mutex.ownerToken.load() != 0) {
        info.state = object.mutex.count.load();
        info.ownerPid = object.mutex.ownerPid.load();
      }
      if (info.kind == ObjectKind::MuxWait) info.state = object.mux.count.load();
      found.push_back(info);
    }
  }
  for (const NamedObjectInfo& info : found) visit(info, context);
  return NO_ERROR;
}

}  // namespace os2
