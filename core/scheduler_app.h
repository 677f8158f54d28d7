#pragma once
// TSchedulerApp: the daemon's spine. Its constructor builds every long-lived object in a
// fixed order, Run executes STARTUP, starts the threads, waits for the external stop,
// stops the threads and executes CLEANUP, and the destructor releases everything in a
// fixed order. Only the main thread uses it.

#include <array>
#include <bitset>
#include <memory>
#include <optional>

#include "events/event_list.h"
#include "os/semaphore.h"
#include "sched/flag_thread.h"
#include "sched/group_thread.h"
#include "sched/rexx_evaluate_thread.h"
#include "sched/sema_thread.h"
#include "sched/time_thread.h"
#include "sched/watchdog.h"

class TSchedulerApp {
 public:
  // argc/argv: the command line, each argument one token of the analyzer.
  TSchedulerApp(int argc, char** argv);
  TSchedulerApp(const TSchedulerApp&) = delete;
  TSchedulerApp& operator=(const TSchedulerApp&) = delete;
  virtual ~TSchedulerApp();

  virtual void Run();

 private:
  void SetTitle(const char* text) const;

  // Every member is built and released at its own step of the constructor and the
  // destructor, hence the optionals.
  std::unique_ptr<TEventList> SysEventList;
  std::optional<TEventSem> ExternalExitSem;
  std::array<std::unique_ptr<TGroupThread>, 256> GroupThreads;
  std::bitset<256> UsedGroups;
  std::optional<TTestThread> Watchdog;
  std::optional<TFlagThread> FlagThread;
  std::optional<TSemaThread> SemaThread;
  std::optional<TTimeThread> TimeThread;
  std::optional<TRexxEvaluateThread> RexxEvaluateThread;
  std::optional<TEventSem> StartSem;
  std::optional<TMutexSem> CanPost;
  std::optional<TEventSem> ExitSem;
  std::optional<TEventSem> ManagerExitSem;
};
