// Closed standard descriptors at program start, tried in a child process: each closed one
// is opened on /dev/null, an open one is left as it is, and the next file opened takes a
// number above 2.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include "platform/os2.h"
#include "platform/test_child.h"

using testing_support::TestChild;

namespace {

bool IsDevNull(int fd) {
  struct stat st {};
  return fstat(fd, &st) == 0 && S_ISCHR(st.st_mode) && st.st_rdev == makedev(1, 3);
}

TEST(OpenClosedStandardStreams, OpensTheClosedOnesOnDevNullAndLeavesTheOthers) {
  TestChild child([] {
    int kept[2];
    if (pipe(kept) != 0 || dup2(kept[1], 1) != 1) return 1;
    struct stat before {};
    fstat(1, &before);
    close(0);
    close(2);
    os2::OpenClosedStandardStreams();
    struct stat after {};
    if (!IsDevNull(0) || !IsDevNull(2)) return 2;
    if (fstat(1, &after) != 0 || after.st_ino != before.st_ino || after.st_dev != before.st_dev) return 3;
    if ((fcntl(0, F_GETFL) & O_ACCMODE) != O_RDONLY || (fcntl(2, F_GETFL) & O_ACCMODE) != O_WRONLY) return 4;
    // Output to them is lost, not an error that ends the program.
    if (write(2, "x", 1) != 1) return 5;
    const int next = open("/dev/null", O_RDONLY);
    return next > 2 ? 0 : 6;
  });
  EXPECT_EQ(child.Ready(), 0);
}

TEST(OpenClosedStandardStreams, AllThreeClosed) {
  TestChild child([] {
    for (int fd = 0; fd <= 2; ++fd) close(fd);
    os2::OpenClosedStandardStreams();
    for (int fd = 0; fd <= 2; ++fd) {
      if (!IsDevNull(fd)) return 10 + fd;
    }
    return 0;
  });
  EXPECT_EQ(child.Ready(), 0);
}

}  // namespace
