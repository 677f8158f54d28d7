// Thread states as /proc shows them.

#include "tests/support/thread_wait.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>
#include <string>

namespace testing_support {

pid_t CurrentThreadId() { return gettid(); }

bool SleepsOnSharedFutex(pid_t tid) {
  // The number of the system call the thread sleeps in, then its arguments in hex, or
  // "running" while it runs.
  std::ifstream file("/proc/self/task/" + std::to_string(tid) + "/syscall");
  std::string number, address, operation;
  if (!(file >> number >> address >> operation)) return false;
  if (number == std::to_string(SYS_futex_waitv)) return true;
  if (number != std::to_string(SYS_futex)) return false;
  const unsigned long op = std::stoul(operation, nullptr, 16);
  if ((op & FUTEX_PRIVATE_FLAG) != 0) return false;
  const unsigned long command = op & FUTEX_CMD_MASK;
  return command == FUTEX_WAIT || command == FUTEX_WAIT_BITSET;
}

}  // namespace testing_support
