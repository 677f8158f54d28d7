// The application object: construction, run and destruction of the daemon, in order.

#include "core/scheduler_app.h"

#include <string>

#include "base/clock.h"
#include "base/environment.h"
#include "base/settings.h"
#include "config/load_events.h"
#include "core/command_line.h"
#include "core/run_history.h"
#include "core/show_settings.h"
#include "events/calendar.h"
#include "events/time_event.h"
#include "exec/exec_manager.h"
#include "exec/sem_registry.h"
#include "log/log.h"
#include "log/log_file.h"
#include "platform/os2.h"
#include "rexx/global_vars.h"
#include "sched/exit_pause.h"
#include "sched/group_queues.h"

namespace {

// Builds the daemon, drives its main loop and takes it down again on the main thread. The
// constructor goes from settings through semaphores and events to the watchers and group threads,
// which stay suspended, and then records what is missing; after a failed check Run does nothing.
// Run resumes the threads and makes a pass about once a second until the external exit semaphore
// is posted, then posts the daemon's exit semaphore and waits for the threads before CLEANUP.
// RunEnd ties the runs to metrics and history, so its observers are entered before a group thread
// is given it.
constexpr const char* kManagerExitSemName = "\\sem32\\Tarvonel\\exit.manager";
constexpr const char* kStartSemName = "\\sem32\\Tarvonel\\start";
constexpr const char* kCanPostName = "\\sem32\\Tarvonel\\canpost";
constexpr const char* kExternalExitSemName = "\\sem32\\Tarvonel\\External.Exit";

// Inlined, so that each trace shows the address of its own call site.
[[gnu::always_inline]] inline void TraceStatus(const char* label, os2::APIRET status) {
  if (Debug) TraceValue(label, std::to_string(status));
}

// An events file that cannot be used ends the daemon: a syntax error with its log line and
// 1, a file that cannot be read with one line on standard error that names the file and
// says why, and the system's error number. Only the main thread and possibly the Exec
// Manager run while the file is read; the end comes at once, without running static
// destructors under that thread's feet, but leaves the namespace of named objects as a
// normal end does. Every log line has already gone out in its own write.
[[noreturn]] void EndOnReadError(const TReadError& error, const std::string& name) {
  if (error.Kind == TReadError::TKind::Syntax) {
    const TArg errorArgs[] = {TArg(error.Text)};
    LogMessage({ErrorArgument(error.Error, errorArgs), error.Line}, str_SyntaxError);
  } else {
    os2::WriteStandardError("tarvonel: the events file \"" + name + "\" " + error.Why + " (error " +
                            std::to_string(error.Code) + ")\n");
  }
  os2::EndProcess(error.ExitCode());
}

}  // namespace

TSchedulerApp::TSchedulerApp(int argc, char** argv) {
  CreateGlobalVars();
  ReadEnvironment();
  RunCommandStringAnalyzer(argc, argv);
  if (const char* hook = TarvonelVariable("TARVONEL_ON_FAILURE")) RunEnd.OnFailure = hook;
  if (std::optional<THistoryOptions> history = HistorySettings()) {
    History.emplace(std::move(*history), &ReportHistoryError);
    HistoryObserver.emplace(*History);
    // RunEnd holds a plain pointer into the optional, so the observer must stay in place until the
    // group threads are gone.
    RunEnd.Observers.push_back(&*HistoryObserver);
  }
  if (const char* path = TarvonelVariable("TARVONEL_METRICS"); path != nullptr) {
    Metrics.emplace(os2::WallSeconds());
    // The file keeps a reference to the metrics, so they are made first.
    MetricsFile.emplace(path, *Metrics);
    RunEnd.Observers.push_back(&*Metrics);
  }
  if (!Log.empty()) StartLogFile(Log);
  ShowSettings();

  ExitSem.emplace();
  TraceStatus("Create: ExitSem.Status", ExitSem->Create(kDaemonExitSemName, 0, false));
  ManagerExitSem.emplace();
  // Must exist before the Exec Manager starts, which is given only its name.
  ManagerExitSem->Create(kManagerExitSemName, 0, false);
  StartExecManager(kManagerExitSemName);
  CreateExQueue();
  EnterStage("Tarvonel, Init");
  CreateSemRegistry();

  LastRuns.emplace(SaveEvents);
  TReadResult read = LoadEvents(Config, TReadOptions{.Clock = SystemClock(), .LastRuns = *LastRuns});
  if (read.Error) EndOnReadError(*read.Error, Config);
  SysEventList = std::move(read.Events);
  if (Metrics) {
    for (std::size_t i = 0; i < SysEventList->Count(); ++i) {
      Metrics->Know(SysEventList->At(i)->Name, SysEventList->At(i)->Group);
    }
  }

  StartSem.emplace();
  TraceStatus("Create: StartSem.Status", StartSem->Create(kStartSemName, 0, false));
  CanPost.emplace();
  TraceStatus("Create: CanPost.Status", CanPost->Create(kCanPostName, 0, false));

  Watchdog.emplace();
  MakeWatchers();

  // A plain pointer beside the owner: Reload points it at the new list, and the destructor clears
  // it before the list is freed.
  SysEventListRef = SysEventList.get();
  if (Debug) TraceValue("SysEventList", PtrToHex(reinterpret_cast<std::uintptr_t>(SysEventList.get())));

  for (unsigned group = 0; group < 256; ++group) TarvonelQuery[group] = nullptr;
  // Left suspended, so that no group thread runs an event before Run has executed STARTUP.
  MakeGroupThreads(false);

  ExternalExitSem.emplace();
  ExternalExitSem->Create(kExternalExitSemName, 0, false);
  Heartbeat.emplace();
  // A stop signal that came during the construction is passed on now.
  CheckStart(os2::StartStopSignalWatch(&TSchedulerApp::OnStopSignal, this));
}

// The watchers are built on the current list, so a reload ends them and calls this again for the
// new one. FlagThread alone is a unique_ptr, because Reload moves it to the retired list instead
// of destroying it.
void TSchedulerApp::MakeWatchers() {
  FlagThread = std::make_unique<TFlagThread>(*SysEventList);
  SemaThread.emplace(*SysEventList);
  TimeThread.emplace(*SysEventList, *LastRuns);
  RexxEvaluateThread.emplace(*SysEventList);
}

// Gathers the groups in use, then makes threads only for those not in UsedGroups. With groups 1
// and 3 running and a new list using 3 and 7, only 7 gets a thread; 1 keeps its own, since
// UsedGroups is never cleared.
void TSchedulerApp::MakeGroupThreads(bool resume) {
  std::bitset<256> used;
  // The mask keeps the index below 256; bitset's set throws beyond its size.
  for (std::size_t i = 0; i < SysEventList->Count(); ++i) used.set(SysEventList->At(i)->Group & 0xFF);
  for (unsigned group = 0; group < 256; ++group) {
    if (!used.test(group) || UsedGroups.test(group)) continue;
    UsedGroups.set(group);
    GroupThreads[group] = std::make_unique<TGroupThread>(group, RunEnd);
    if (resume) GroupThreads[group]->Resume();
  }
}

// Goes through everything instead of stopping at the first failure, so one start reports all that
// is missing. A TID of 0 marks a thread that could not be made, and its Status then says why.
void TSchedulerApp::CheckStart(os2::APIRET signalWatch) {
  if (ExecManager && !ExecManager->Serves()) StartCheck.Thread("Exec Manager thread", ExecManager->Status);
  const auto thread = [&](const TThread& made, const std::string& which) {
    if (made.TID == 0) StartCheck.Thread(which, made.Status);
  };
  thread(*Watchdog, "watchdog thread");
  thread(*FlagThread, "flag watcher thread");
  thread(*SemaThread, "semaphore watcher thread");
  thread(*TimeThread, "time watcher thread");
  thread(*RexxEvaluateThread, "REXX-evaluate watcher thread");
  if (History) thread(*History, "history writer thread");
  for (unsigned group = 0; group < 256; ++group) {
    if (GroupThreads[group]) thread(*GroupThreads[group], "thread of group " + std::to_string(group));
  }
  if (signalWatch != os2::NO_ERROR) {
    StartCheck.Missing("cannot watch SIGTERM and SIGHUP (signalfd and its thread)", signalWatch);
  }
  if (FlagThread->WatchStatus() != os2::NO_ERROR) {
    StartCheck.Warning("cannot watch the folders of flag, mask and change events (inotify)", FlagThread->WatchStatus(),
                       "they are looked at every 5 s only");
  }
  StartCheck.SpareDescriptors();
  if (StartCheck.Failed()) StartCheck.SayStartEnds();
}

int TSchedulerApp::ExitCode() const { return StartCheck.Failed() ? kStartFailedExitCode : 0; }

// Called from the signal watch, not the main loop, so it only sets an atomic flag or posts a
// semaphore. The flag does not wake the loop: a reload begins when the current wait of up to a
// second is over, and several signals before that make one reload.
void TSchedulerApp::OnStopSignal(int signal, void* context) {
  auto* app = static_cast<TSchedulerApp*>(context);
  if (os2::IsReloadSignal(signal)) app->ReloadAsked.store(true);
  else app->ExternalExitSem->Post();
}

void TSchedulerApp::WatchNamespace() {
  if (NamespaceLost) return;
  char directory[256];
  const os2::APIRET rc = os2::CheckNamespaceLinked(directory, sizeof directory);
  if (rc == os2::NO_ERROR) return;
  // Never cleared, so later passes return at the top and the message is not repeated.
  NamespaceLost = true;
  LogMessage({std::string(directory) + " # " + std::to_string(rc)}, str_Error);
  os2::WriteStandardError("tarvonel: the namespace of named objects " + std::string(directory) +
                          " was removed while the daemon runs (rm -rf of it, or systemd-logind's RemoveIPC=yes at "
                          "logout); exittav and tavsem cannot reach this daemon any more, only a signal can stop "
                          "it now: kill " + std::to_string(os2::DosCurrentProcessId()) + "\n");
}

// Run counts reach the metrics through RunEnd; the values here have no such call and are fetched
// each time: the watchdog's reports and, for time events, the overdue count and the next run.
void TSchedulerApp::FlushMetrics() {
  if (!MetricsFile) return;
  Metrics->SetWatchdogReports(Watchdog->ReportCount());
  for (std::size_t i = 0; i < SysEventList->Count(); ++i) {
    if (const auto* time = dynamic_cast<const TTimeEvent*>(SysEventList->At(i))) {
      Metrics->SetOverdue(time->Name, time->Group, time->OverdueCount());
      os2::MOMENT next = 0;
      // When the local minute cannot be turned into a moment, the next run is not set in this
      // pass.
      if (os2::MomentOfLocal(DateTimeOfMinute(time->NextRunMinute()), &next) == os2::NO_ERROR) {
        Metrics->SetNextRun(time->Name, time->Group, static_cast<double>(next));
      }
    }
  }
  MetricsFile->Flush();
}

void TSchedulerApp::Run() {
  if (StartCheck.Failed()) return;
  EnterStage("Tarvonel, Startup");
  // Resumed ahead of STARTUP, whose run is already told to the observers.
  if (History) History->Resume();
  if (TEvent* startup = SysEventList->FindByName("STARTUP")) {
    LogMessage(str_StartupEventFound);
    const TRunStart start = BeginRun(*startup, "STARTUP", RunEnd);
    EndRun(*startup, start, startup->Execute(), RunEnd);
  }

  // The group threads go first, so they are running when the watchers begin to queue requests for
  // them.
  for (auto& thread : GroupThreads) {
    if (thread) thread->Resume();
  }
  Watchdog->Resume();
  FlagThread->Resume();
  SemaThread->Resume();
  TimeThread->Resume();
  RexxEvaluateThread->Resume();
  EnterStage("Tarvonel, Wait");
  Service.Ready();

  const os2::TID self = os2::DosCurrentThreadId();
  for (;;) {
    ReportAlive(self);
    Service.Alive();
    Heartbeat->Beat();
    WatchNamespace();
    FollowLogFileName();
    FlushMetrics();
    // The wait also sets the pace: a timeout after 1000 ms leads to the next pass, while a post
    // ends the loop at once.
    const os2::APIRET rc = ExternalExitSem->Wait(1000);
    if (rc == os2::NO_ERROR) break;
    // A semaphore that could not be created fails at once: pause instead of spinning.
    if (rc != os2::ERROR_TIMEOUT) os2::DosSleep(1000);
    // Reads and clears in one step before the reload starts, so a signal that comes during Reload
    // sets the flag again and gets its own reload in the next pass.
    if (ReloadAsked.exchange(false)) Reload();
    SweepRetired();
  }
  Service.Stopping();

  TraceStatus("Post: ExitSem.Status", ExitSem->Post());
  EnterStage("Tarvonel, Exit");

  FlagThread->WaitFor();
  SemaThread->WaitFor();
  TimeThread->WaitFor();
  RexxEvaluateThread->WaitFor();
  Watchdog->WaitFor();
  // With the watchers and these threads ended, CLEANUP runs with no other event beside it.
  for (auto& thread : GroupThreads) {
    if (thread) thread->WaitFor();
  }

  if (TEvent* cleanup = SysEventList->FindByName("CLEANUP")) {
    EnterStage("Tarvonel, Cleanup");
    LogMessage(str_CleanupEventFound);
    const TRunStart start = BeginRun(*cleanup, "CLEANUP", RunEnd);
    EndRun(*cleanup, start, cleanup->Execute(), RunEnd);
  }
  // Every run is over, CLEANUP's too: the history writes what is queued and ends.
  if (History) {
    History->Stop();
    History->WaitFor();
  }
  // Brings in the runs that ended after the loop's last flush, CLEANUP's included.
  FlushMetrics();
  EnterStage("Tarvonel, Exit");
}

TSchedulerApp::~TSchedulerApp() {
  // Ended before the semaphore goes, because OnStopSignal posts it.
  os2::EndStopSignalWatch();
  ExternalExitSem.reset();
  Heartbeat.reset();
  // The group threads reach the observer through RunEnd, and the observer uses the writer: hence
  // threads, observer, history.
  for (auto& thread : GroupThreads) thread.reset();
  HistoryObserver.reset();
  History.reset();
  SysEventListRef = nullptr;
  Retired.clear();
  SysEventList.reset();
  StartSem.reset();
  FlagThread.reset();
  SemaThread.reset();
  TimeThread.reset();
  RexxEvaluateThread.reset();
  Watchdog.reset();
  CanPost.reset();
  // Tells the Exec Manager to end and leaves it 100 ms before StopExecManager; its semaphore is
  // released only after that.
  ManagerExitSem->Post();
  os2::DosSleep(100);
  StopExecManager();
  ExitSem.reset();
  ManagerExitSem.reset();
  DestroySemRegistry();
  DestroyExQueue();
  // The last line must come before the log file is closed.
  LogMessage(str_Exit);
  CloseLogFile();
  DestroyGlobalVars();
}

void TSchedulerApp::SetTitle(const char* text) const {
  if (UsePM) os2::SetTerminalTitle(text);
}

// The service manager hears of the stage even without UsePM, when SetTitle does nothing.
void TSchedulerApp::EnterStage(const char* title) const {
  SetTitle(title);
  Service.Stage(title);
}
