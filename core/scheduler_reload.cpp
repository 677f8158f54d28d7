// The reload of the events file while the daemon runs: read whole, then taken over in
// one step between two passes of the main loop; nothing that runs is stopped.

#include <string>

#include "base/clock.h"
#include "base/settings.h"
#include "config/load_events.h"
#include "core/scheduler_app.h"
#include "events/hand_over.h"
#include "log/log.h"
#include "sched/group_queues.h"
#include "sched/watchdog.h"

namespace {

// Waits for a stopped watcher's end and takes it off the watchdog's list.
void EndWatcher(TThread& watcher) {
  watcher.WaitFor();
  ReportEnded(watcher.TID);
}

}  // namespace

void TSchedulerApp::Reload() {
  Service.Reloading();
  SetTitle("Tarvonel, Reload");
  // Without named objects: a file that proves bad halfway leaves the namespace as it was.
  TReadResult read = LoadEvents(
      Config, TReadOptions{.NamedObjects = TNamedObjects::NotMade, .Clock = SystemClock(), .LastRuns = *LastRuns});
  if (read.Error) return RefuseReload(*read.Error);

  StopWatchers();
  // No watcher asks an event now; the group threads run on, in old events as in new.
  HandOver(*read.Events, *SysEventList);
  if (Metrics) {
    for (std::size_t i = 0; i < read.Events->Count(); ++i) Metrics->Know(read.Events->At(i)->Name, read.Events->At(i)->Group);
  }
  TRetiredList& retired = Retired.emplace_back();
  retired.Events = std::move(SysEventList);
  retired.FlagWatcher = std::move(FlagThread);
  SysEventList = std::move(read.Events);
  SysEventListRef = SysEventList.get();
  MakeGroupThreads(true);
  // Every request for an old event was written before this point: the watchers that
  // write requests are stopped, and RUN runs what it finds at once, in its own thread.
  for (unsigned group = 0; group < 256; ++group) retired.Unmarked.set(group, GroupThreads[group] != nullptr);
  StartWatchers();
  SweepRetired();

  const std::string outcome = "reloaded " + Config + " (" + std::to_string(SysEventList->Count()) + " events)";
  LogMessage({outcome}, str_EchoCommand);
  SetTitle("Tarvonel, Wait");
  Service.Reloaded(outcome);
  ReloadRecord.Ended(false);
}

void TSchedulerApp::RefuseReload(const TReadError& error) {
  std::string why;
  if (error.Kind == TReadError::TKind::Syntax) {
    const TArg errorArgs[] = {TArg(error.Text)};
    LogErrorMessage({ErrorArgument(error.Error, errorArgs), error.Line}, str_SyntaxError);
    why = "syntax error in line " + std::to_string(error.Line);
  } else {
    why = Config + " " + error.Why + " (error " + std::to_string(error.Code) + ")";
  }
  const std::string outcome = "the reload failed: " + why + "; the events read before run on";
  LogErrorMessage({outcome}, str_Error);
  SetTitle("Tarvonel, Wait");
  Service.Reloaded(outcome);
  ReloadRecord.Ended(true);
}

void TSchedulerApp::StopWatchers() {
  FlagThread->Stop();
  SemaThread->Stop();
  TimeThread->Stop();
  RexxEvaluateThread->Stop();
  EndWatcher(*FlagThread);
  EndWatcher(*SemaThread);
  EndWatcher(*TimeThread);
  EndWatcher(*RexxEvaluateThread);
  // The semaphore watcher's muxwait has a name, which the next one takes.
  SemaThread.reset();
  TimeThread.reset();
  RexxEvaluateThread.reset();
}

void TSchedulerApp::StartWatchers() {
  MakeWatchers();
  const auto start = [](TThread& watcher, const char* which) {
    if (watcher.TID == 0) {
      LogErrorMessage({std::string("cannot start the ") + which + " # " + std::to_string(watcher.Status)}, str_Error);
      return;
    }
    watcher.Resume();
  };
  start(*FlagThread, "flag watcher thread");
  start(*SemaThread, "semaphore watcher thread");
  start(*TimeThread, "time watcher thread");
  start(*RexxEvaluateThread, "REXX-evaluate watcher thread");
}

void TSchedulerApp::SweepRetired() {
  for (TRetiredList& retired : Retired) {
    for (unsigned group = 0; group < 256; ++group) {
      if (retired.Unmarked.test(group) && SubmitMark(group, retired.Mark)) retired.Unmarked.reset(group);
    }
  }
  // Oldest first: a younger list's marks stand behind an older one's in every queue.
  while (!Retired.empty() && Retired.front().Unmarked.none() && Retired.front().Mark.Left.load() == 0) {
    Retired.pop_front();
  }
}
