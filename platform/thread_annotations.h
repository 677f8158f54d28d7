// Locks that clang's thread-safety analysis can check, and the attributes that say which lock
// guards which state. In a clang build (-Wthread-safety -Werror=thread-safety) a field read
// without its lock, or a function called without the lock it requires, fails the build;
// other compilers see none of the attributes, and the wrappers cost what std::mutex and
// std::unique_lock cost.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#if defined(__clang__)
#define TARVONEL_THREAD_ATTRIBUTE(x) __attribute__((x))
#else
#define TARVONEL_THREAD_ATTRIBUTE(x)
#endif

#define CAPABILITY(x) TARVONEL_THREAD_ATTRIBUTE(capability(x))
#define SCOPED_CAPABILITY TARVONEL_THREAD_ATTRIBUTE(scoped_lockable)
#define GUARDED_BY(x) TARVONEL_THREAD_ATTRIBUTE(guarded_by(x))
#define PT_GUARDED_BY(x) TARVONEL_THREAD_ATTRIBUTE(pt_guarded_by(x))
#define REQUIRES(...) TARVONEL_THREAD_ATTRIBUTE(requires_capability(__VA_ARGS__))
#define ACQUIRE(...) TARVONEL_THREAD_ATTRIBUTE(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TARVONEL_THREAD_ATTRIBUTE(release_capability(__VA_ARGS__))
#define EXCLUDES(...) TARVONEL_THREAD_ATTRIBUTE(locks_excluded(__VA_ARGS__))
#define NO_THREAD_SAFETY_ANALYSIS TARVONEL_THREAD_ATTRIBUTE(no_thread_safety_analysis)

// A std::mutex the analysis knows as a lock.
class CAPABILITY("mutex") TMutex {
 public:
  TMutex() = default;
  TMutex(const TMutex&) = delete;
  TMutex& operator=(const TMutex&) = delete;

  void Lock() ACQUIRE() { Native.lock(); }
  void Unlock() RELEASE() { Native.unlock(); }

 private:
  friend class TLock;
  std::mutex Native;
};

// Holds a TMutex from its construction to its end, or to Unlock. A condition variable waits
// through it: the wait lets the lock go and takes it again before it returns, so to the
// analysis the lock is held throughout. The condition is tested in a loop around Wait,
// where the analysis sees it read with the lock held.
class SCOPED_CAPABILITY TLock {
 public:
  explicit TLock(TMutex& mutex) ACQUIRE(mutex) : Held(mutex.Native) {}
  ~TLock() RELEASE() {}
  TLock(const TLock&) = delete;
  TLock& operator=(const TLock&) = delete;

  // Lets the lock go before the end of the scope.
  void Unlock() RELEASE() { Held.unlock(); }

  void Wait(std::condition_variable& condition) { condition.wait(Held); }
  // The same wait, ended at deadline at the latest.
  void WaitUntil(std::condition_variable& condition, std::chrono::steady_clock::time_point deadline) {
    condition.wait_until(Held, deadline);
  }

 private:
  std::unique_lock<std::mutex> Held;
};
