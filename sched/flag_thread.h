#pragma once
// TFlagThread, the flag watcher: it asks its FLAG, MASK and CHANGE events every 5 s
// whether they are due, and, unless TARVONEL_WATCH=poll, asks an event at once in
// between when the folder watch brings news that may have made it due. All but the
// accepted types, the messages, the passes and the wait is TListThread's.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "os/semaphore.h"
#include "platform/folder_watch.h"
#include "sched/list_thread.h"

class TFlagThread : public TListThread {
 public:
  // Keeps the FLAG, MASK and CHANGE events of events, in their order, and watches the
  // folders of their files as WatchMode says.
  explicit TFlagThread(TEventList& events);
  ~TFlagThread() override;

  bool Accept(std::int32_t type) const override;
  // Why the folders cannot be watched (the code of the watch's creation); NO_ERROR when
  // they are, or when nothing asked for it (TARVONEL_WATCH=poll, no events).
  os2::APIRET WatchStatus() const { return WatchFailure; }
  // While it runs, the events tell it when a run of theirs ends.
  void Execute() override;
  // The pass every 5 s: every event, as TListThread's, and each one submitted is
  // remembered as busy until its run has ended.
  void Pass() override;
  // With the folder watch, the post of RunEnds ends its wait.
  void Stop() override;

 protected:
  // Between two passes, news of the folders asks at once each event that it concerns
  // (WokenBy), unless the event is busy or a run of it went on while the news came (the
  // news may be that run's own): then the next pass will see it, as without the watch. So no
  // event runs more often than the passes would run it because of its own changes or of
  // changes that are not its trigger. In each round the folders are watched anew as
  // needed. The passes keep their pace whatever the rounds in between.
  bool WaitForNextPass() override;

 private:
  friend class TFlagThreadTesting;

  // What the watcher knows of one event's runs.
  struct TRuns {
    bool Busy = false;           // submitted by this watcher, and that run has not ended
    std::uint32_t BusyBase = 0;  // RunsBegun when it was submitted
    std::uint32_t EndSeen = 0;   // RunsEnded when the news was last taken
  };

  // Check of the event; when due, the request, and the event is busy.
  void Ask(std::size_t index);
  // Takes the news and, for each event, whether a run of it may have made some of it;
  // then asks the events that the rest of the news concerns (or none, before a pass).
  void Round(bool beforePass);

  std::unique_ptr<os2::TFolderWatch> Watch;        // null: the pass every 5 s alone
  os2::APIRET WatchFailure = os2::NO_ERROR;        // why Watch is null, when it is
  std::vector<TRuns> Runs;                         // by the events' places in Shadows
  std::vector<std::vector<std::size_t>> ByFolder;  // the events of each folder, in list order
  TEventSem RunEnds;                               // posted by the events after each run
};
