// The orphan reaper: as process 1 of a PID namespace, or as a child subreaper, the daemon
// is given every process whose parent ends below it, and must reap those when they end,
// or they stay as zombies.
//
// A blanket wait (waitpid(-1), or waitid(P_ALL)) would also take the exit status of a
// program that a group thread waits for, and a peek with WNOWAIT shows the same first
// zombie again and again, one of the daemon's own as like as not. So the reaper, a thread
// of its own, waits for SIGCHLD (blocked in every thread since InitConsole, so that one
// that comes while it works stays pending), lists the children of every thread of the
// process from /proc/self/task/<tid>/children, and reaps by pid, with WNOHANG, each one
// that ended and is none of the daemon's own (own_children.h says why a child that ends
// at once is still known as its own). A signal for several ends at once is one signal,
// and one pass looks at all children.

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os2.h"
#include "platform/own_children.h"
#include "platform/quiet_thread.h"

namespace os2 {

namespace {

std::vector<pid_t> Children() {
  std::vector<pid_t> children;
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return children;
  while (const dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream list(std::string("/proc/self/task/") + task->d_name + "/children");
    for (pid_t child; list >> child;) children.push_back(child);
  }
  closedir(tasks);
  return children;
}

[[noreturn]] void ReapForever() {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  for (;;) {
    internal::ReapOrphans(Children());
    while (sigwaitinfo(&child, nullptr) < 0 && errno == EINTR) {
    }
  }
}

void* RunReaper(void*) { ReapForever(); }

}  // namespace

APIRET StartOrphanReaper(bool subreaper) {
  if (subreaper && prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return FromErrno(errno);
  if (!subreaper && getpid() != 1) return NO_ERROR;  // nothing is ever handed over
  // The reaper takes no signal but the SIGCHLD that it waits for, blocked as it is; its
  // stack has room for the file streams.
  pthread_t thread;
  return StartQuietThread(&RunReaper, nullptr, &thread, TThreadEnd::Detached, 256 * 1024);
}

}  // namespace os2
