// DosStartSession and its session monitor: a session is a child in a new Linux session;
// one reaper thread watches every running session through its pidfd, reaps the session
// when it ends and writes the termination notice into the queue that was named when it
// started. Where pidfds cannot be had, a small detached waiter per session does the same.

#include <pthread.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <memory>

#include "platform/child_process.h"
#include "platform/no_destructor.h"
#include "platform/os2.h"
#include "platform/quiet_thread.h"
#include "platform/thread_annotations.h"

namespace os2 {

namespace {

// What the system writes into the termination queue when a session ends.
struct TerminationNotice {
  USHORT sessionId;
  USHORT resultCode;
};
static_assert(sizeof(TerminationNotice) == 4);

struct WatchedSession {
  pid_t pid = 0;
  int pidfd = -1;
  USHORT sessionId = 0;
  HQUEUE termQueue = 0;  // 0: nobody is told
};

// Session ids are small and increasing; 0 is never used.
std::atomic<ULONG> LastSessionId{0};

USHORT NextSessionId() {
  const ULONG n = LastSessionId.fetch_add(1, std::memory_order_relaxed);
  return static_cast<USHORT>(n % 0xFFFFu + 1);
}

void ReportEnd(const WatchedSession& session) {
  RESULTCODES result{};
  if (internal::WaitChild(session.pid, &result) != NO_ERROR) result.codeResult = 0xFFFF;
  if (session.termQueue == 0) return;
  void* block = nullptr;
  if (DosAllocMem(&block, sizeof(TerminationNotice)) == NO_ERROR) {
    auto* notice = static_cast<TerminationNotice*>(block);
    notice->sessionId = session.sessionId;
    notice->resultCode = static_cast<USHORT>(result.codeResult);
    // A queue that has gone meanwhile takes nothing; the block is then ours to free.
    if (DosWriteQueue(session.termQueue, 0, sizeof(TerminationNotice), block, 0) != NO_ERROR) DosFreeMem(block);
  }
  DosCloseQueue(session.termQueue);
}

void* MonitorSession(void* argument) {
  std::unique_ptr<WatchedSession> session(static_cast<WatchedSession*>(argument));
  ReportEnd(*session);
  return nullptr;
}

// One detached waiter per session: it ends, and is reclaimed, when its session has ended.
// When no thread can be had, the caller waits itself, so that no notice is ever lost.
void StartMonitor(std::unique_ptr<WatchedSession> session) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attributes, 64 * 1024);
  pthread_t thread;
  WatchedSession* handedOver = session.release();  // the waiter owns it from here
  if (pthread_create(&thread, &attributes, &MonitorSession, handedOver) != 0) {
    session.reset(handedOver);
    ReportEnd(*session);
  }
  pthread_attr_destroy(&attributes);
}

// The reaper: one thread for all sessions of the process, so that a session costs no
// thread of its own. Built on first use, never destroyed (sessions may still run while
// the process exits); a forked child that starts sessions builds its own.
class Reaper {
 public:
  // False when the session could not be handed over (no pidfd, no reaper thread).
  bool Watch(std::unique_ptr<WatchedSession>& session) EXCLUDES(Lock) {
    TLock guard(Lock);
    if (!Started()) return false;
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, session->pid, 0));
    if (pidfd < 0) return false;
    session->pidfd = pidfd;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.fd = pidfd;
    if (epoll_ctl(Poll, EPOLL_CTL_ADD, pidfd, &event) != 0) {
      close(pidfd);
      return false;
    }
    Running[pidfd] = std::move(session);
    return true;
  }

 private:
  // The reaper of this process runs, or is started now.
  bool Started() REQUIRES(Lock) {
    if (Owner == getpid()) return true;
    // A forked child inherits the parent's list, but those sessions are not its children.
    for (const auto& entry : Running) close(entry.first);
    Running.clear();
    Poll = epoll_create1(EPOLL_CLOEXEC);
    if (Poll < 0) return false;
    // The reaper takes no signal: the daemon's threads keep theirs.
    pthread_t thread;
    const bool made = StartQuietThread(&Reaper::Run, this, &thread, TThreadEnd::Detached, 64 * 1024) == NO_ERROR;
    if (!made) {
      close(Poll);
      return false;
    }
    Owner = getpid();
    return true;
  }

  static void* Run(void* argument) {
    auto& reaper = *static_cast<Reaper*>(argument);
    epoll_event ready[16];
    for (;;) {
      const int count = epoll_wait(reaper.Poll, ready, 16, -1);
      for (int i = 0; i < count; ++i) {
        std::unique_ptr<WatchedSession> session;
        {
          TLock guard(reaper.Lock);
          const auto found = reaper.Running.find(ready[i].data.fd);
          if (found == reaper.Running.end()) continue;
          session = std::move(found->second);
          reaper.Running.erase(found);
          epoll_ctl(reaper.Poll, EPOLL_CTL_DEL, session->pidfd, nullptr);
        }
        close(session->pidfd);
        ReportEnd(*session);  // the session has ended: its reaping does not wait
      }
    }
    return nullptr;
  }

  TMutex Lock;
  pid_t Owner GUARDED_BY(Lock) = 0;  // the process whose reaper runs
  // Written under Lock before pthread_create, which publishes it to the reaper thread; the
  // reaper only reads it, and a forked child that writes it anew starts a reaper of its own.
  int Poll = -1;
  // The sessions that run, by pidfd.
  std::map<int, std::unique_ptr<WatchedSession>> Running GUARDED_BY(Lock);
};

internal::NoDestructor<Reaper> TheReaper;

void WatchSession(std::unique_ptr<WatchedSession> session) {
  if (!TheReaper->Watch(session)) StartMonitor(std::move(session));
}

}  // namespace

APIRET DosStartSession(const STARTDATA* data, ULONG* sessionId, PID* pid, const char* journalName) {
  if (data == nullptr || data->PgmName == nullptr) return ERROR_INVALID_PARAMETER;
  HQUEUE termQueue = 0;
  if (data->TermQ != nullptr && data->TermQ[0] != '\0') {
    // A termination queue that does not exist: nothing is started.
    PID owner = 0;
    const APIRET rc = DosOpenQueue(&owner, &termQueue, data->TermQ);
    if (rc != NO_ERROR) return rc;
  }
  internal::SpawnRequest request;
  request.program = data->PgmName;
  request.parameters = data->PgmInputs;
  request.environment = data->Environment;
  request.newSession = true;
  request.journalName = journalName;
  pid_t child = 0;
  const APIRET rc = internal::SpawnProgram(request, &child);
  if (rc != NO_ERROR) {
    if (termQueue != 0) DosCloseQueue(termQueue);
    return rc;
  }
  auto session = std::make_unique<WatchedSession>();
  session->pid = child;
  session->sessionId = NextSessionId();
  session->termQueue = termQueue;
  if (sessionId != nullptr) *sessionId = session->sessionId;
  if (pid != nullptr) *pid = static_cast<PID>(child);
  WatchSession(std::move(session));
  return NO_ERROR;
}

}  // namespace os2
