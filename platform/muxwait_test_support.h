#pragma once
// Test helpers: a muxwait wait on a thread of its own, and the ways of sleeping that a
// creator of a muxwait can choose, for suites that run once per way.

#include <gtest/gtest.h>
#include <sys/types.h>

#include <atomic>
#include <string>
#include <thread>

#include "platform/os2.h"
#include "tests/support/process.h"
#include "tests/support/thread_wait.h"

namespace testing_support {

// The attribute bits of each way: the vectored futex wait where the kernel has it, and
// none. Suites add them to DCMW_WAIT_ANY or DCMW_WAIT_ALL.
inline const auto kMuxWaitWays = testing::Values(os2::ULONG{0}, os2::DCMW_NO_FUTEX_WAITV);
inline std::string MuxWaitWayName(const testing::TestParamInfo<os2::ULONG>& info) {
  return info.param == 0 ? "FutexWaitvWhereThere" : "NoFutexWaitv";
}

class BackgroundWait {
 public:
  BackgroundWait(os2::HMUX mux, os2::ULONG timeout, const os2::MUXWAITOPTIONS& options = {})
      : Thread([this, mux, timeout, options] {
          Id = testing_support::CurrentThreadId();
          os2::ULONG value = 0;
          Result = os2::WaitMuxWaitWith(mux, timeout, &value, options);
          User = value;
        }) {}
  // True once the thread sleeps in its wait (false after 10 seconds).
  bool Sleeps() const {
    return testing_support::WaitUntil([this] { return Id != 0 && testing_support::SleepsOnSharedFutex(Id); },
                                      10000);
  }
  // Joins the thread; the wait's code, and its user value in *user.
  os2::APIRET Join(os2::ULONG* user) {
    Thread.join();
    *user = User.load();
    return Result.load();
  }

 private:
  std::atomic<os2::APIRET> Result{os2::ERROR_INVALID_FUNCTION};
  std::atomic<os2::ULONG> User{0};
  std::atomic<pid_t> Id{0};
  std::thread Thread;
};

}  // namespace testing_support
