#pragma once
// The layout of a namespace's table of named objects: one fixed-size file in the
// namespace directory, mapped MAP_SHARED by every process of the namespace. Only the
// semaphore code of platform/ includes this header.
//
// Links between records are "index + 1", so that 0 means none and a freshly truncated
// (all-zero) file is an empty table. Records are taken from a high-water mark, so that
// only the pages in use are ever touched.

#include <pthread.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace os2::sem {

using Word = std::atomic<std::uint32_t>;
static_assert(Word::is_always_lock_free, "shared words must be address-free");

inline constexpr std::uint32_t kMagic = 0x53564154;  // "TAVS"
inline constexpr std::uint32_t kLayoutVersion = 3;
inline constexpr std::uint32_t kMaxProcesses = 2048;
inline constexpr std::uint32_t kMaxObjects = 1u << 17;
inline constexpr std::uint32_t kHashBuckets = 1u << 18;
// A handle is (tag << kHandleIndexBits) | (record index + 1): the tag is taken from the
// record's generation, so a closed handle does not reach the record's next owner.
inline constexpr std::uint32_t kHandleIndexBits = 18;
inline constexpr std::uint32_t kHandleIndexMask = (1u << kHandleIndexBits) - 1;
inline constexpr std::uint32_t kMaxHandles = kHandleIndexMask;  // index + 1 fits the bits
inline constexpr std::uint32_t kPoolEntries = 1u << 21;
inline constexpr std::uint32_t kPoolClasses = 22;  // class c holds blocks of 2^c members
inline constexpr std::uint32_t kSmallestClass = 3;
inline constexpr std::size_t kNameBytes = 256;
// Posts of the event semaphores that muxwaits of many members hold are marked per band of
// 32 objects and announced on the namespace's one marks word, so that such a muxwait
// sleeps on one word and, woken, looks only at the members of the bands where something
// was posted.
inline constexpr std::uint32_t kBandShift = 5;
inline constexpr std::uint32_t kBands = kMaxObjects >> kBandShift;
// Set in the marks word by a muxwait that is about to sleep on it; the next poster clears
// it and wakes the sleepers.
inline constexpr std::uint32_t kMarkSleepers = 0x80000000u;

enum class Kind : std::uint32_t { Free = 0, Event = 1, Mutex = 2, MuxWait = 3 };

// Object flags.
inline constexpr std::uint32_t kNamed = 1;
inline constexpr std::uint32_t kShared = 2;
// A mutex whose last handle was closed while a live thread still owned it: its memory
// may sit on that thread's robust list, so the record is never reused.
inline constexpr std::uint32_t kRetired = 4;

// One process attached to the namespace. Its byte `index` of the live file is locked
// (an open-file-description lock) for as long as the process lives.
struct ProcessSlot {
  Word inUse;
  Word pid;
  std::atomic<std::uint64_t> nonce;  // tells this process from an earlier one with its pid
  Word firstHandle;                  // its handle records, a doubly linked list
  Word handleCount;
};

// Posted state for waiters: bit 0 is "posted", the other bits a generation that every
// reset and every free moves on, so that a waiter that slept through a post and a reset
// still sees the word change. The count is the post count since the last reset; both
// change under `lock` (waiters never take it).
struct EventPart {
  Word word;
  Word count;
  // The muxwaits of many members (muxwait_wide.h) that hold this event, under the table
  // lock: only the posts of their members leave marks in the bands and the marks word.
  Word wideMuxes;
  pthread_mutex_t lock;
};

struct MutexPart {
  pthread_mutex_t lock;  // robust and process-shared; held while the mutex is owned
  Word ownerPid;
  Word ownerTid;                           // thread ordinal, for queries
  std::atomic<std::uint64_t> ownerToken;   // the owning thread, unique across processes
  Word ownerProcess;                       // process slot + 1 of the owner
  Word count;                              // request count
};

struct MuxPart {
  Word edits;  // moves on with every change of the member list; its waiters sleep on it too
  Word attr;
  Word memberKind;  // Kind of every member (Free while there is none)
  Word block;       // first pool entry of the member block
  Word blockClass;  // 0 while no block is held
  Word count;
};

struct Object {
  Word gen;  // odd while in use
  Word kind;
  Word flags;
  Word hash;
  Word nextInBucket;
  Word nextFree;
  Word handles;  // open handles in every process
  Word nameLength;
  char name[kNameBytes];
  EventPart event;
  MutexPart mutex;
  MuxPart mux;
};

// One open handle of one process.
struct HandleRecord {
  Word gen;  // odd while open
  Word process;
  Word object;
  Word objectGen;
  Word kind;
  Word prev;
  Word next;
  Word nextFree;
};

// `begun` moves on before a post sets its event's bit, `done` after; they differ while a
// post is under way, or forever after a poster died half way.
struct BandMarks {
  Word begun;
  Word done;
};

// One muxwait member: the object it watches (by index and generation) and its user value.
struct Member {
  Word object;
  Word objectGen;
  Word user;
};

struct Header {
  Word magic;  // written last by the creator: 0 means "never finished", never "foreign"
  Word version;
  Word abiTag;
  Word size;
  pthread_mutex_t lock;  // the table lock: robust, process-shared
  // Moves on with every post, mutex release and muxwait edit; the muxwaits that neither
  // watch their members' own words nor the band marks sleep on it.
  Word posts;
  Word postSleepers;  // threads asleep (or about to sleep) on `posts`
  Word processHighWater;
  Word objectHighWater;
  Word objectFreeHead;
  Word handleHighWater;
  Word handleFreeHead;
  Word handleFreeTail;
  Word poolHighWater;
  Word poolFree[kPoolClasses];
  Word recoveries;  // times the table was rebuilt after a holder of its lock died
  // Moves on with every post that leaves band marks and with every muxwait edit; the
  // muxwaits of many members sleep on it (its top bit is kMarkSleepers).
  Word marks;
  BandMarks bands[kBands];
};

// Offsets of the parts of the table.
inline constexpr std::size_t Align(std::size_t n) { return (n + 4095) & ~std::size_t{4095}; }
inline constexpr std::size_t kProcessesOffset = Align(sizeof(Header));
inline constexpr std::size_t kBucketsOffset = Align(kProcessesOffset + sizeof(ProcessSlot) * kMaxProcesses);
inline constexpr std::size_t kObjectsOffset = Align(kBucketsOffset + sizeof(Word) * kHashBuckets);
inline constexpr std::size_t kHandlesOffset = Align(kObjectsOffset + sizeof(Object) * kMaxObjects);
inline constexpr std::size_t kPoolOffset = Align(kHandlesOffset + sizeof(HandleRecord) * kMaxHandles);
inline constexpr std::size_t kTableSize = Align(kPoolOffset + sizeof(Member) * kPoolEntries);

// Changes whenever the layout or the C library's mutex changes size, so that programs
// built differently never share one table.
inline constexpr std::uint32_t kAbiTag =
    static_cast<std::uint32_t>(sizeof(pthread_mutex_t) * 0x01000193u ^ sizeof(Object) * 0x9E3779B1u ^
                               sizeof(HandleRecord) << 20 ^ sizeof(Header) << 8 ^ sizeof(void*));

// The mapped table, with typed access to its parts.
struct Table {
  char* base = nullptr;
  Header& header() const { return *reinterpret_cast<Header*>(base); }
  ProcessSlot& process(std::uint32_t i) const { return reinterpret_cast<ProcessSlot*>(base + kProcessesOffset)[i]; }
  Word& bucket(std::uint32_t i) const { return reinterpret_cast<Word*>(base + kBucketsOffset)[i]; }
  Object& object(std::uint32_t i) const { return reinterpret_cast<Object*>(base + kObjectsOffset)[i]; }
  HandleRecord& handle(std::uint32_t i) const { return reinterpret_cast<HandleRecord*>(base + kHandlesOffset)[i]; }
  Member& member(std::uint32_t i) const { return reinterpret_cast<Member*>(base + kPoolOffset)[i]; }
};

}  // namespace os2::sem
