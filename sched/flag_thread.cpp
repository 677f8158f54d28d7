// TFlagThread: the types it watches, its messages, its passes and its wait on the folders.

#include "sched/flag_thread.h"

#include <chrono>
#include <string>

#include "base/futex_waitv.h"
#include "base/watch_mode.h"
#include "sched/exit_pause.h"
#include "sched/group_queues.h"
#include "sched/watchdog.h"

using namespace os2;

namespace {

using Clock = std::chrono::steady_clock;

// Whether counter a has gone past b (the counters may wrap).
bool Past(std::uint32_t a, std::uint32_t b) { return static_cast<std::int32_t>(a - b) > 0; }

}  // namespace

TFlagThread::TFlagThread(TEventList& events)
    : TListThread(str_InitializingFlagList, str_ShadowInFlagListCreated, str_FlagListInitialized,
                  str_FlagThreadStarted, str_FlagThreadEnded) {
  AddShadows(events);
  if (WatchMode == TWatchMode::Poll || Shadows.Count() == 0) return;
  Watch = std::make_unique<TFolderWatch>(WaitAnyAttributes());
  if (Watch->Status() != NO_ERROR || RunEnds.Create("", 0, false) != NO_ERROR) {
    WatchFailure = Watch->Status() != NO_ERROR ? Watch->Status() : RunEnds.Status.load();
    Watch.reset();
    return;
  }
  Runs.resize(Shadows.Count());
  for (std::size_t i = 0; i < Shadows.Count(); ++i) {
    const std::string path = Shadows.At(i)->WatchedPath();
    if (path.empty()) continue;
    std::size_t folder = 0;
    Watch->AddFolderOf(path.c_str(), &folder);
    // A folder that no watch has yet still has a number: it may be watched later.
    if (ByFolder.size() <= folder) ByFolder.resize(folder + 1);
    ByFolder[folder].push_back(i);
  }
}

// Waits here, while Watch still exists, because the running thread uses it between passes.
TFlagThread::~TFlagThread() { WaitFor(); }

bool TFlagThread::Accept(std::int32_t type) const { return type == evFlag || type == evMask || type == evChange; }

void TFlagThread::Execute() {
  if (!Watch) return TListThread::Execute();
  for (std::size_t i = 0; i < Shadows.Count(); ++i) {
    TEvent* event = Shadows.At(i);
    Runs[i].EndSeen = event->RunsEnded.load();
    event->RunEndSem.store(RunEnds.Handle);
  }
  TListThread::Execute();
  // The semaphore itself is closed only with the thread, after the group threads.
  for (std::size_t i = 0; i < Shadows.Count(); ++i) Shadows.At(i)->RunEndSem.store(0);
}

void TFlagThread::Stop() {
  TListThread::Stop();
  if (Watch) RunEnds.Post();
}

void TFlagThread::Pass() {
  if (!Watch) return TListThread::Pass();
  ReportAlive(DosCurrentThreadId());
  for (std::size_t i = 0; i < Shadows.Count(); ++i) Ask(i);
}

void TFlagThread::Ask(std::size_t index) {
  TEvent& event = *Shadows.At(index);
  if (!event.Check()) return;
  // Read before the request: its run may begin at once.
  Runs[index].BusyBase = event.RunsBegun.load();
  Runs[index].Busy = true;
  SubmitRequest(event);
}

void TFlagThread::Round(bool beforePass) {
  const std::size_t count = Shadows.Count();
  // Every run that ended before these counts has its changes in the news taken below;
  // every run that began before the counts read after it may have made some of it.
  std::vector<std::uint32_t> ended(count);
  for (std::size_t i = 0; i < count; ++i) ended[i] = Shadows.At(i)->RunsEnded.load();
  const std::vector<TFolderWatch::TNews> news = Watch->TakeNews();
  std::vector<bool> own(count);
  for (std::size_t i = 0; i < count; ++i) {
    TRuns& runs = Runs[i];
    own[i] = runs.Busy || Shadows.At(i)->RunsBegun.load() != runs.EndSeen;
    if (runs.Busy && Past(ended[i], runs.BusyBase)) runs.Busy = false;
    runs.EndSeen = ended[i];
  }
  if (beforePass) return;
  std::vector<bool> woken(count);
  for (const TFolderWatch::TNews& item : news) {
    if (item.Folder >= ByFolder.size()) continue;
    for (std::size_t i : ByFolder[item.Folder]) {
      woken[i] = woken[i] || (!own[i] && Shadows.At(i)->WokenBy(item.Name, item.Change));
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (woken[i]) Ask(i);
  }
}

bool TFlagThread::WaitForNextPass() {
  if (!Watch) return TListThread::WaitForNextPass();
  // The passes keep their pace: the rounds in between do not put the next one off.
  const Clock::time_point next = Clock::now() + std::chrono::milliseconds(PassTime);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
    bool changed = false;
    const APIRET rc = Watch->Wait(ExitSem.Handle, left > 0 ? static_cast<ULONG>(left) : 0, &changed, RunEnds.Handle);
    if ((rc == NO_ERROR && !changed) || StopAsked.load()) return true;
    if (rc != NO_ERROR && rc != ERROR_TIMEOUT) return PauseAfterFailedWait(ExitSem, PassTime);
    const bool passDue = rc == ERROR_TIMEOUT || Clock::now() >= next;
    Round(passDue);
    if (passDue) return false;
  }
}
