// The main of every test binary. Each test process works in a namespace of named objects
// of its own, so that test binaries run in parallel and never touch a running daemon;
// child processes that a test starts inherit it. What would change the daemon's output or
// reach a service manager is removed; the tests that need it set it for their child.
// Under libfaketime (tests run at a chosen wall-clock moment) the monotonic clock stays
// real.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

bool IsOne(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && std::strcmp(value, "1") == 0;
}

// libfaketime shifts what clock_gettime shows for every clock unless told otherwise, but
// the semaphores wait with futex calls whose deadlines are on the kernel's monotonic
// clock, which it cannot shift: with a faked monotonic clock each timed wait would end
// decades late. So a test binary started under it starts itself again with that clock left
// alone, and the programs it starts inherit that.
void LeaveTheMonotonicClockToTheKernel(char** argv) {
  const char* preload = std::getenv("LD_PRELOAD");
  if (preload == nullptr || std::strstr(preload, "faketime") == nullptr) return;
  if (IsOne("FAKETIME_DONT_FAKE_MONOTONIC")) return;
  setenv("FAKETIME_DONT_FAKE_MONOTONIC", "1", 1);
  execv("/proc/self/exe", argv);
  std::perror("test main: cannot start itself again without a faked monotonic clock");
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  LeaveTheMonotonicClockToTheKernel(argv);
  // A test binary started by another test keeps the namespace it was given.
  const char* given = std::getenv("TARVONEL_NAMESPACE");
  if (given == nullptr || std::string(given).rfind("test-", 0) != 0) {
    const std::string ns = "test-" + std::to_string(getpid());
    setenv("TARVONEL_NAMESPACE", ns.c_str(), 1);
  }
  for (const char* name : {"TARVONEL_CHARSET", "TARVONEL_LANG", "JOURNAL_STREAM", "NOTIFY_SOCKET", "WATCHDOG_USEC",
                           "WATCHDOG_PID"}) {
    unsetenv(name);
  }
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
