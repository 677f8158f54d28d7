#pragma once
// Arithmetic on timespec values: sums and differences that keep the nanoseconds within a
// second, and comparisons. A timespec here is always normalised (0 <= tv_nsec < 1 s).

#include <ctime>

namespace os2 {

inline constexpr long kNanosecondsPerSecond = 1000000000L;

// a + b.
constexpr timespec Plus(timespec a, const timespec& b) {
  a.tv_sec += b.tv_sec;
  a.tv_nsec += b.tv_nsec;
  if (a.tv_nsec >= kNanosecondsPerSecond) {
    a.tv_nsec -= kNanosecondsPerSecond;
    ++a.tv_sec;
  }
  return a;
}

// t + a number of milliseconds (not negative).
constexpr timespec PlusMilliseconds(const timespec& t, unsigned long long milliseconds) {
  return Plus(t, timespec{static_cast<time_t>(milliseconds / 1000),
                          static_cast<long>(milliseconds % 1000) * 1000000L});
}

// a - b; its seconds are negative when a lies before b.
constexpr timespec Minus(timespec a, const timespec& b) {
  a.tv_sec -= b.tv_sec;
  a.tv_nsec -= b.tv_nsec;
  if (a.tv_nsec < 0) {
    a.tv_nsec += kNanosecondsPerSecond;
    --a.tv_sec;
  }
  return a;
}

constexpr bool Before(const timespec& a, const timespec& b) {
  return a.tv_sec < b.tv_sec || (a.tv_sec == b.tv_sec && a.tv_nsec < b.tv_nsec);
}

constexpr bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

}  // namespace os2
