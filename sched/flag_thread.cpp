// TFlagThread: the types it watches, its messages and its wait on the folders.

#include "sched/flag_thread.h"

#include <string>

#include "base/watch_mode.h"
#include "sched/exit_pause.h"

using namespace os2;

TFlagThread::TFlagThread(TEventList& events)
    : TListThread(str_InitializingFlagList, str_ShadowInFlagListCreated, str_FlagListInitialized,
                  str_FlagThreadStarted, str_FlagThreadEnded) {
  AddShadows(events);
  if (WatchMode == TWatchMode::Poll || Shadows.Count() == 0) return;
  Watch = std::make_unique<TFolderWatch>();
  if (Watch->Status() != NO_ERROR) {
    WatchFailure = Watch->Status();
    Watch.reset();
    return;
  }
  for (std::size_t i = 0; i < Shadows.Count(); ++i) {
    const std::string path = Shadows.At(i)->WatchedPath();
    if (!path.empty()) Watch->AddFolderOf(path.c_str());
  }
}

TFlagThread::~TFlagThread() { WaitFor(); }

bool TFlagThread::Accept(std::int32_t type) const { return type == evFlag || type == evMask || type == evChange; }

bool TFlagThread::WaitForNextPass() {
  if (!Watch) return TListThread::WaitForNextPass();
  bool changed = false;
  const APIRET rc = Watch->Wait(ExitSem.Handle, PassTime, &changed);
  if (rc == NO_ERROR && !changed) return true;
  if (rc != NO_ERROR && rc != ERROR_TIMEOUT) return PauseAfterFailedWait(ExitSem, PassTime);
  Watch->Refresh();
  return false;
}
