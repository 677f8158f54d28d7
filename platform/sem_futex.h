#pragma once
// Futex calls on words in shared memory (never FUTEX_PRIVATE_FLAG: the words are shared
// between processes) and the monotonic deadlines of semaphore waits.

#include <cstddef>
#include <ctime>

#include "platform/os2.h"
#include "platform/sem_table.h"

namespace os2::sem {

// The end of a wait: none (SEM_INDEFINITE_WAIT), now (0), or now + milliseconds on the
// monotonic clock, so that a change of the wall clock does not stretch a wait.
class Deadline {
 public:
  explicit Deadline(ULONG timeout);
  bool Infinite() const { return Forever; }
  bool Immediate() const { return Now; }
  bool Passed() const;
  // The absolute monotonic time, or null for a wait without limit.
  const timespec* At() const { return Forever ? nullptr : &When; }

 private:
  bool Forever = false;
  bool Now = false;
  timespec When{};
};

// Sleeps while *word == expected, until woken or the deadline. Returns false only when the
// deadline has passed; a wake-up, a changed word or a signal return true (the caller
// looks again).
bool FutexWait(Word& word, std::uint32_t expected, const Deadline& deadline);

enum class WaitResult { Woken, TimedOut };
// FutexWait that also ends, TimedOut, when a slice of sliceMs has passed, so that a caller
// that may have missed its wake-up (its waker died half way) looks again on its own. Only
// wake-ups whose bits meet `bits` end it (FutexWakeBits); FutexWakeAll ends it always.
inline constexpr std::uint32_t kAnyBits = 0xFFFFFFFFu;
WaitResult FutexWaitSlice(Word& word, std::uint32_t expected, const Deadline& deadline, long sliceMs,
                          std::uint32_t bits = kAnyBits);
// Wakes the waiters on `word` whose bits meet `bits`.
void FutexWakeBits(Word& word, std::uint32_t bits);

// One word of a vectored wait and the value it held when it was looked at.
struct WatchedWord {
  Word* word;
  std::uint32_t value;
};
inline constexpr std::size_t kMostWatchedWords = 128;
// Whether this kernel has the vectored futex wait (futex_waitv, Linux 5.16 on) and lets us
// use it (a seccomp filter may not). Asked of the kernel once per process.
bool KernelHasFutexWaitv();
// Only where KernelHasFutexWaitv: sleeps until one of the words (at most
// kMostWatchedWords) is woken while it differs from its value, or the deadline or the
// slice of sliceMs passes (TimedOut either way).
WaitResult FutexWaitAny(const WatchedWord* words, std::size_t count, const Deadline& deadline, long sliceMs);
void FutexWakeAll(Word& word);
// One system call: *word |= bits, then every waiter on it is woken. A caller killed in
// the middle cannot leave the bits set and the sleepers asleep.
void FutexOrAndWake(Word& word, std::uint32_t bits);

}  // namespace os2::sem
