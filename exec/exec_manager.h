#pragma once
// The Exec Manager: with ExternalSessions on, a thread that reads the session-termination
// notices and wakes the EXEC that waits for each session. ExQueue is the queue that the
// daemon creates at start and closes at exit.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include "os/queue.h"
#include "os/semaphore.h"
#include "os/thread.h"
#include "platform/os2.h"
#include "platform/thread_annotations.h"

// Builds and starts the manager only when ExternalSessions is on; traces its Status.
void StartExecManager(const std::string& stopSemName);
// Destroys the manager (waiting for its thread); nothing when it was not built.
void StopExecManager();
void CreateExQueue();
void DestroyExQueue();

// Starts the program as a session whose end the manager reports, and waits for it; the
// result code goes to this thread's DosExitCode. The code of DosStartSession when the
// session could not be started, ERROR_QUE_NAME_NOT_EXIST when no manager runs to report
// its end; nothing is then waited for.
// journalName: the identifier of its journal streams (DosStartSession); empty = none.
os2::APIRET StartSession(const std::string& program, const std::string& parameters, const std::string& title,
                         std::uint16_t sessionType, const std::string& journalName = {});
// Lists this thread as the waiter of the session and blocks until the manager has stored
// the session's result code through exitCode. A session that ended before this call is
// found among the notices the manager keeps. Not NO_ERROR: nothing was waited for.
os2::APIRET WaitSession(std::uint16_t* exitCode, os2::ULONG sessionId);

// The termination queue of this process's manager: "\queues\execmanager\" + pid.
std::string ExecManagerQueueName();

// DosExitCode of a waiter whose manager stopped before its session had ended.
inline constexpr std::uint16_t kExitCodeSessionLost = 0xFFFF;

// One EXEC waiting for its session. The waiting thread allocates it, the manager unlinks
// and frees it (or the waiter itself, when the session had already ended).
struct TWaitItem {
  std::unique_ptr<TWaitItem> Next;
  std::int32_t ProcID = -1;
  std::uint16_t* ExitCode = nullptr;
  std::string SemName;
};

class TExecManager final : public TThread {
 public:
  explicit TExecManager(const std::string& stopSemName);
  // Tells the thread to stop and waits for it before anything it uses is closed.
  ~TExecManager() override;

  void Execute() override;
  // Inserts the waiter right after the head, or, when its session's notice came first,
  // stores the code and wakes it at once.
  void AddToList(std::unique_ptr<TWaitItem> item);
  // WaitSession's work: the waiter's semaphore, the list, the wait.
  os2::APIRET WaitForSession(std::uint16_t* exitCode, os2::ULONG sessionId);
  // False when the thread could not be started: nothing would read the notices.
  bool Serves() const { return Serving; }

 private:
  struct TKeptNotice {
    std::uint16_t SessionId;
    std::uint16_t ResultCode;
    std::uint64_t Seen;  // its number among all the notices handled
  };
  // Both locks guard List, Kept and Ended: ListSem is the named one the design shows;
  // ListGuard, the one the annotations name, holds even when ListSem could not be made,
  // and orders the stored code before the waiter's read whatever the semaphore does.
  class TListLock;

  void DrainQueue();
  void HandleElement(os2::ULONG count, void* data, os2::ULONG requestWord);
  void TraceList() const REQUIRES(ListGuard);
  void WakeWaiter(const TWaitItem& item, std::uint16_t resultCode);
  void WakeAbandonedWaiters();

  TMutex ListGuard;
  std::deque<TKeptNotice> Kept GUARDED_BY(ListGuard);  // oldest first
  std::uint64_t NoticesSeen = 0;                       // the manager thread's own
  bool Ended GUARDED_BY(ListGuard) = false;            // the loop has ended
  std::atomic<bool> StopRequested{false};
  bool Serving = false;  // written by the constructor only; the thread never reads it
  // Declared so that they are closed in this order: ListSem, AllSem, StopSem, SQueue,
  // SAddQueue, Queue, AddQueue, then the head of List.
  std::unique_ptr<TWaitItem> List GUARDED_BY(ListGuard);
  TQueue AddQueue;
  TQueue Queue;
  TEventSem SAddQueue;
  TEventSem SQueue;
  TEventSem StopSem;
  TMuxWaitSem AllSem;
  TMutexSem ListSem;
};

// The one manager; it exists only while ExternalSessions is on, from StartExecManager to
// StopExecManager, which run on the main thread while no EXEC runs.
extern std::unique_ptr<TExecManager> ExecManager;
