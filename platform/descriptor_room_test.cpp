// The count of descriptors the process could still open: what the kernel grants under the
// limit, whatever is open already, and nothing left open by counting.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/os2.h"

namespace {

int OpenDescriptors() {
  int count = 0;
  for (int fd = 0; fd < 1024; ++fd) {
    if (fcntl(fd, F_GETFD) >= 0) ++count;
  }
  return count;
}

TEST(SpareDescriptors, CountsUpToWhatIsWantedAndLeavesNothingOpen) {
  const int before = OpenDescriptors();
  os2::ULONG limit = 0;
  EXPECT_EQ(os2::SpareDescriptors(16, &limit), 16u);
  rlimit current{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &current), 0);
  if (current.rlim_cur != RLIM_INFINITY) {
    EXPECT_EQ(limit, current.rlim_cur);
  }
  EXPECT_EQ(os2::SpareDescriptors(0, nullptr), 0u);
  EXPECT_EQ(OpenDescriptors(), before);
}

// In a child whose limit, once every free number below its highest descriptor is taken,
// leaves exactly three free.
TEST(SpareDescriptors, FindsWhatALowLimitLeaves) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int highest = 0;
    for (int fd = 0; fd < 1024; ++fd) {
      if (fcntl(fd, F_GETFD) >= 0) highest = fd;
    }
    for (;;) {
      const int fd = fcntl(0, F_DUPFD, 0);
      if (fd < 0) _exit(100);
      if (fd > highest) {
        close(fd);
        break;
      }
    }
    const rlimit low{static_cast<rlim_t>(highest + 1 + 3), static_cast<rlim_t>(highest + 1 + 3)};
    if (setrlimit(RLIMIT_NOFILE, &low) != 0) _exit(101);
    os2::ULONG limit = 0;
    const os2::ULONG spare = os2::SpareDescriptors(8, &limit);
    _exit(limit != low.rlim_cur ? 102 : static_cast<int>(spare));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
}

}  // namespace
