// The daemon's signals: those a console daemon ignores, the mask every thread inherits,
// and the one thread that receives the signals that stop the daemon (SIGTERM, SIGHUP)
// and, when asked, the one that reloads it (SIGUSR2).

#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/os2.h"
#include "platform/quiet_thread.h"
#include "platform/thread_annotations.h"

namespace os2 {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGHUP};

void SetAction(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
}

bool IgnoredNow(int signal) {
  struct sigaction current {};
  return sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

struct Watch {
  pthread_t thread{};
  bool running = false;
  int signalFd = -1;
  int wakeFd = -1;
  void (*onStop)(int, void*) = nullptr;
  void* context = nullptr;
};

TMutex gWatchMutex;
sigset_t gWatched GUARDED_BY(gWatchMutex);  // the stop signals not ignored at start
Watch gWatch GUARDED_BY(gWatchMutex);

void CloseWatchFds() REQUIRES(gWatchMutex) {
  for (int* fd : {&gWatch.signalFd, &gWatch.wakeFd}) {
    if (*fd >= 0) close(*fd);
    *fd = -1;
  }
}

// The thread reads the watch it is given without the lock: its fields are written before
// pthread_create, which publishes them, and stay put until pthread_join has returned.
void* RunWatch(void* argument) {
  const Watch& watch = *static_cast<const Watch*>(argument);
  pollfd fds[2] = {{watch.signalFd, POLLIN, 0}, {watch.wakeFd, POLLIN, 0}};
  for (;;) {
    if (poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return nullptr;
    }
    if (fds[1].revents != 0) return nullptr;
    signalfd_siginfo info{};
    if (read(watch.signalFd, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      watch.onStop(static_cast<int>(info.ssi_signo), watch.context);
    }
  }
}

}  // namespace

void InitConsole() {
  {
    TLock hold(gWatchMutex);
    sigemptyset(&gWatched);
    for (int signal : kStopSignals) {
      if (!IgnoredNow(signal)) sigaddset(&gWatched, signal);
    }
  }
  SetAction(SIGINT, SIG_IGN);
  SetAction(SIGQUIT, SIG_IGN);
  SetAction(SIGPIPE, SIG_IGN);
  SetAction(SIGXFSZ, SIG_IGN);
  SetAction(SIGCHLD, SIG_DFL);
  // Blocked as well: the REXX interpreter installs handlers of its own for the length of
  // a run, and no signal may reach them. SIGCHLD stays pending for the orphan reaper. Threads started later inherit the mask; started
  // programs get an empty one.
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int signal : {SIGINT, SIGQUIT, SIGPIPE, SIGTERM, SIGHUP, SIGCHLD}) sigaddset(&blocked, signal);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

void WatchReloadSignal() {
  TLock hold(gWatchMutex);
  sigaddset(&gWatched, SIGUSR2);
  sigset_t blocked;
  sigemptyset(&blocked);
  sigaddset(&blocked, SIGUSR2);
  pthread_sigmask(SIG_BLOCK, &blocked, nullptr);
}

bool IsReloadSignal(int signal) { return signal == SIGUSR2; }

APIRET SendReloadSignal(PID pid) {
  if (pid == 0) return ERROR_INVALID_PARAMETER;
  return kill(static_cast<pid_t>(pid), SIGUSR2) == 0 ? NO_ERROR : FromErrno(errno);
}

APIRET StartStopSignalWatch(void (*onStop)(int signal, void* context), void* context) {
  if (onStop == nullptr) return ERROR_INVALID_PARAMETER;
  TLock hold(gWatchMutex);
  if (gWatch.running) return ERROR_INVALID_FUNCTION;
  bool any = sigismember(&gWatched, SIGUSR2) == 1;
  for (int signal : kStopSignals) any = any || sigismember(&gWatched, signal) == 1;
  if (!any) return NO_ERROR;  // nothing to receive: both were ignored at start
  gWatch.signalFd = signalfd(-1, &gWatched, SFD_CLOEXEC);
  gWatch.wakeFd = eventfd(0, EFD_CLOEXEC);
  if (gWatch.signalFd < 0 || gWatch.wakeFd < 0) {
    const APIRET rc = FromErrno(errno);
    CloseWatchFds();
    return rc;
  }
  gWatch.onStop = onStop;
  gWatch.context = context;
  // The watch itself takes no signal at all; it reads its two from the descriptor.
  if (const APIRET rc = StartQuietThread(&RunWatch, &gWatch, &gWatch.thread, TThreadEnd::Joined); rc != NO_ERROR) {
    CloseWatchFds();
    return rc;
  }
  gWatch.running = true;
  return NO_ERROR;
}

void EndStopSignalWatch() {
  TLock hold(gWatchMutex);
  if (!gWatch.running) return;
  const std::uint64_t one = 1;
  while (write(gWatch.wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
  }
  pthread_join(gWatch.thread, nullptr);
  gWatch.running = false;
  CloseWatchFds();
}

}  // namespace os2
