// Futex system calls for the semaphores, and their deadlines.

#include "platform/sem_futex.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "platform/time_arithmetic.h"

namespace os2::sem {

namespace {

long Futex(Word* word, int op, std::uint32_t value, const timespec* time, Word* word2, std::uint32_t value3) {
  return syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(word), op, value, time,
                 reinterpret_cast<std::uint32_t*>(word2), value3);
}

timespec MonotonicNow() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now;
}

// The earlier of now + sliceMs and the deadline, on the monotonic clock.
timespec SliceEnd(const Deadline& deadline, long sliceMs) {
  timespec until = PlusMilliseconds(MonotonicNow(), static_cast<unsigned long long>(sliceMs));
  if (const timespec* at = deadline.At(); at != nullptr && Before(*at, until)) until = *at;
  return until;
}

}  // namespace

Deadline::Deadline(ULONG timeout) {
  if (timeout == SEM_INDEFINITE_WAIT) {
    Forever = true;
    return;
  }
  Now = timeout == SEM_IMMEDIATE_RETURN;
  When = PlusMilliseconds(MonotonicNow(), timeout);
}

bool Deadline::Passed() const {
  if (Forever) return false;
  if (Now) return true;
  return !Before(MonotonicNow(), When);
}

bool FutexWait(Word& word, std::uint32_t expected, const Deadline& deadline) {
  if (deadline.Passed()) return false;
  // FUTEX_WAIT_BITSET takes an absolute time on the monotonic clock.
  const long result = Futex(&word, FUTEX_WAIT_BITSET, expected, deadline.At(), nullptr, FUTEX_BITSET_MATCH_ANY);
  if (result == -1 && errno == ETIMEDOUT) return false;
  return true;
}

WaitResult FutexWaitSlice(Word& word, std::uint32_t expected, const Deadline& deadline, long sliceMs,
                          std::uint32_t bits) {
  if (deadline.Passed()) return WaitResult::TimedOut;
  const timespec until = SliceEnd(deadline, sliceMs);
  const long result = Futex(&word, FUTEX_WAIT_BITSET, expected, &until, nullptr, bits);
  if (result == -1 && errno == ETIMEDOUT) return WaitResult::TimedOut;
  return WaitResult::Woken;
}

bool KernelHasFutexWaitv() {
  // A call without words is refused with EINVAL by a kernel that has the call; ENOSYS
  // (an older kernel) or EPERM (a filter) means it cannot be used.
  static const bool has = syscall(SYS_futex_waitv, nullptr, 0, 0, nullptr, CLOCK_MONOTONIC) == -1 && errno == EINVAL;
  return has;
}

WaitResult FutexWaitAny(const WatchedWord* words, std::size_t count, const Deadline& deadline, long sliceMs) {
  if (deadline.Passed()) return WaitResult::TimedOut;
  futex_waitv waiters[kMostWatchedWords] = {};
  for (std::size_t i = 0; i < count && i < kMostWatchedWords; ++i) {
    waiters[i].val = words[i].value;
    waiters[i].uaddr = reinterpret_cast<std::uintptr_t>(words[i].word);
    waiters[i].flags = FUTEX_32;  // shared: the words live in the namespace's table
  }
  timespec until = SliceEnd(deadline, sliceMs);
  const long result = syscall(SYS_futex_waitv, waiters, count < kMostWatchedWords ? count : kMostWatchedWords, 0,
                              &until, CLOCK_MONOTONIC);
  if (result == -1 && errno == ETIMEDOUT) return WaitResult::TimedOut;
  return WaitResult::Woken;  // a wake-up, EAGAIN (a word had changed already) or EINTR: look again
}

void FutexWakeAll(Word& word) { Futex(&word, FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0); }

void FutexWakeBits(Word& word, std::uint32_t bits) { Futex(&word, FUTEX_WAKE_BITSET, INT_MAX, nullptr, nullptr, bits); }

void FutexOrAndWake(Word& word, std::uint32_t bits) {
  // FUTEX_WAKE_OP with both words the same: the OR, then the waiters woken. The comparison
  // "old >= 0" always holds for our words (their top bit stays clear), so the second wake
  // asks too, and finds nobody left. nr_wake2 travels in the time-out argument.
  const std::uint32_t op = FUTEX_OP(FUTEX_OP_OR, bits, FUTEX_OP_CMP_GE, 0);
  Futex(&word, FUTEX_WAKE_OP, INT_MAX, reinterpret_cast<const timespec*>(static_cast<long>(INT_MAX)), &word, op);
}

}  // namespace os2::sem
