// The orphan reaper: as process 1 of a PID namespace, or as a child subreaper, the daemon
// is given every process whose parent ends below it, and must reap those when they end,
// or they stay as zombies.
//
// One thread of its own waits with waitid(P_ALL) without __WCLONE: the programs that the
// daemon starts itself are clone children (see child_process.cpp), which that wait never
// sees, so it takes only the processes that were handed over, and each of the daemon's own
// programs is still reaped by the one thread that waits for it. When no such process is
// left the wait says ECHILD, and the thread waits for SIGCHLD: the kernel sends it when a
// handed-over process ends, and none of the daemon's own programs sends one. SIGCHLD is
// blocked in every thread (InitConsole), so one that comes between the ECHILD and the
// sigwaitinfo stays pending and is taken at once.

#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "platform/os2.h"

namespace os2 {

namespace {

void WaitForOrphans() {
  sigset_t child;
  sigemptyset(&child);
  sigaddset(&child, SIGCHLD);
  for (;;) {
    siginfo_t info{};
    if (waitid(P_ALL, 0, &info, WEXITED) == 0 || errno == EINTR) continue;
    // ECHILD: nothing handed over runs now; the next one that ends sends SIGCHLD.
    while (sigwaitinfo(&child, nullptr) < 0 && errno == EINTR) {
    }
  }
}

void* RunReaper(void*) {
  WaitForOrphans();
  return nullptr;
}

}  // namespace

APIRET StartOrphanReaper(bool subreaper) {
  if (subreaper && prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0) return FromErrno(errno);
  if (!subreaper && getpid() != 1) return NO_ERROR;  // nothing is ever handed over
  // The reaper takes no signal but the SIGCHLD that it waits for, blocked as it is.
  sigset_t all, previous;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &previous);
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_t thread;
  const int error = pthread_create(&thread, &attributes, &RunReaper, nullptr);
  pthread_attr_destroy(&attributes);
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (error != 0) return error == EAGAIN ? ERROR_NOT_ENOUGH_MEMORY : FromErrno(error);
  return NO_ERROR;
}

}  // namespace os2
