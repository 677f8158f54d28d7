#pragma once
// TSchedulerApp: the daemon's spine. Its constructor builds every long-lived object in a
// fixed order, Run executes STARTUP, starts the threads, waits for the external stop,
// stops the threads and executes CLEANUP, and the destructor releases everything in a
// fixed order. Only the main thread uses it; SIGTERM and SIGHUP post the external stop
// from the platform's signal watch, SIGUSR2 asks its main loop for a reload.

#include <array>
#include <atomic>
#include <bitset>
#include <list>
#include <memory>
#include <optional>

#include "config/read_options.h"
#include "core/metrics_file.h"
#include "core/service_notice.h"
#include "core/start_check.h"
#include "events/event_list.h"
#include "events/history_observer.h"
#include "events/last_run_file_store.h"
#include "events/run_end.h"
#include "events/run_metrics.h"
#include "os/reload_record.h"
#include "os/heartbeat.h"
#include "os/semaphore.h"
#include "sched/flag_thread.h"
#include "sched/group_queues.h"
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

  // Nothing runs when the start-up check failed: the daemon then only ends in order.
  virtual void Run();
  // 0, or kStartFailedExitCode when the daemon could not get what it needs to run.
  int ExitCode() const;

 private:
  void SetTitle(const char* text) const;
  // A new stage: its title for the terminal (UsePM) and for the service manager.
  void EnterStage(const char* title) const;
  // SIGTERM or SIGHUP: the same stop as exittav's; SIGUSR2: a reload at the main loop's
  // next pass.
  static void OnStopSignal(int signal, void* app);
  // The four watchers of the events of SysEventList, built (suspended) in their order.
  void MakeWatchers();
  // A thread for each group of SysEventList that has none yet; resumed when resume.
  void MakeGroupThreads(bool resume);

  // The reload (scheduler_reload.cpp). The new file is read whole, without named objects,
  // before anything changes; a file that cannot be used changes nothing. Otherwise the
  // watchers stop (the group threads go on), the new events take over from the old ones
  // of their names, new groups get their threads, the new list is published and the
  // watchers start again on it. The old list is retired: it lives on until a mark behind
  // every request queued so far has passed each group thread.
  void Reload();
  void RefuseReload(const TReadError& error);
  // Ends the watchers; the flag watcher stays made, to be retired with the old events.
  void StopWatchers();
  void StartWatchers();
  // Once a pass: writes the marks still to be written, frees the lists whose marks have
  // all passed.
  void SweepRetired();

  // A list of events replaced by a reload, and its mark.
  struct TRetiredList {
    std::unique_ptr<TEventList> Events;
    // Ended, but its semaphore is the one the old events post after their runs (until the
    // watcher's end took it back, which a run that just ended may not have seen yet).
    std::unique_ptr<TFlagThread> FlagWatcher;
    TQueueMark Mark;
    std::bitset<256> Unmarked;  // the groups whose queues still need the mark
  };
  // Once a pass of the main loop: says once, loudly, when the namespace of named objects
  // was removed under the daemon, since exittav and tavsem can no longer reach it then.
  void WatchNamespace();
  // Once everything is built: every thread made, the stop signals watched, descriptors to
  // spare; each that is missing is reported.
  void CheckStart(os2::APIRET signalWatch);
  // Once a pass of the main loop and at the end: the metrics file, when it is kept.
  void FlushMetrics();

  TServiceNotice Service;
  // With TARVONEL_METRICS: the counts that every run tells, and their file. They outlive
  // every thread that runs events.
  std::optional<TRunMetrics> Metrics;
  std::optional<TMetricsFile> MetricsFile;
  TRunEndOptions RunEnd;
  bool NamespaceLost = false;
  TStartCheck StartCheck;

  // Every member is built and released at its own step of the constructor and the
  // destructor, hence the optionals. The last-run file outlives the events that use it.
  std::optional<TLastRunFileStore> LastRuns;
  // The run history, when there is one; the group threads hold its observer.
  std::optional<THistoryWriter> History;
  std::optional<THistoryObserver> HistoryObserver;
  std::unique_ptr<TEventList> SysEventList;
  // Oldest first; released with SysEventList, before the last-run file.
  std::list<TRetiredList> Retired;
  std::atomic<bool> ReloadAsked{false};
  TReloadRecord ReloadRecord;
  std::optional<TEventSem> ExternalExitSem;
  // Beaten once a pass of the main loop, for probes from outside.
  std::optional<THeartbeat> Heartbeat;
  std::array<std::unique_ptr<TGroupThread>, 256> GroupThreads;
  std::bitset<256> UsedGroups;
  std::optional<TTestThread> Watchdog;
  std::unique_ptr<TFlagThread> FlagThread;
  std::optional<TSemaThread> SemaThread;
  std::optional<TTimeThread> TimeThread;
  std::optional<TRexxEvaluateThread> RexxEvaluateThread;
  std::optional<TEventSem> StartSem;
  std::optional<TMutexSem> CanPost;
  std::optional<TEventSem> ExitSem;
  std::optional<TEventSem> ManagerExitSem;
};
