#pragma once
// TFlagThread, the flag watcher: it asks its FLAG, MASK and CHANGE events every 5 s
// whether they are due, and at once when something changes in the folders of their
// files (unless TARVONEL_WATCH=poll). All but the accepted types, the messages and the
// wait is TListThread's.

#include <memory>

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

 protected:
  // A change in a watched folder ends the wait at once, however many changes came
  // since the last pass. The time-out stays: it sees what the folders do not tell (a
  // network file system, a folder that appeared later, the inotify limits reached).
  // Before each pass the folders not watched are tried again.
  bool WaitForNextPass() override;

 private:
  friend class TFlagThreadTesting;

  std::unique_ptr<os2::TFolderWatch> Watch;  // null: the pass every 5 s alone
  os2::APIRET WatchFailure = os2::NO_ERROR;
};
