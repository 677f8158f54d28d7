// The orphan reaper's choice: a child that ended and is none of the daemon's own is reaped;
// one whose start was announced is left, ended as it is, to the thread that waits for it.

#include "platform/own_children.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace os2::internal {
namespace {

// A child that ends at once with the code; waits until it is a zombie (without reaping it).
pid_t EndedChild(int code, bool announced) {
  if (announced) BeginStart();
  const pid_t pid = fork();
  if (pid == 0) _exit(code);
  if (announced) EndStart(pid);
  siginfo_t info{};
  EXPECT_EQ(waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT), 0);
  return pid;
}

TEST(OwnChildren, AnEndedChildThatIsNoneOfOursIsReaped) {
  const pid_t pid = EndedChild(3, false);
  ReapOrphans({pid});
  int status = 0;
  EXPECT_EQ(waitpid(pid, &status, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST(OwnChildren, AnEndedChildOfOursIsLeftToItsWaiter) {
  const pid_t pid = EndedChild(4, true);
  ReapOrphans({pid});
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 4);
  Forget(pid);
}

}  // namespace
}  // namespace os2::internal
