// TFlagThread: the types it watches and its messages.

#include "sched/flag_thread.h"

TFlagThread::TFlagThread(TEventList& events)
    : TListThread(str_InitializingFlagList, str_ShadowInFlagListCreated, str_FlagListInitialized,
                  str_FlagThreadStarted, str_FlagThreadEnded) {
  AddShadows(events);
}

TFlagThread::~TFlagThread() { WaitFor(); }

bool TFlagThread::Accept(std::int32_t type) const { return type == evFlag || type == evMask || type == evChange; }
