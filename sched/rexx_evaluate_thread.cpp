// TRexxEvaluateThread: the types it watches and its messages.

#include "sched/rexx_evaluate_thread.h"

// Narrows the common polling loop to EVALUATE events, with the list filled before the thread can
// start.
TRexxEvaluateThread::TRexxEvaluateThread(TEventList& events)
    : TListThread(str_InitializingRexxEvaluateList, str_ShadowInRexxEvaluateListCreated, str_RexxEvaluateListInitialized,
                  str_RexxEvaluateThreadStarted, str_RexxEvaluateThreadEnded) {
  AddShadows(events);
}

// Waits while the object is still whole, since the loop makes virtual calls.
TRexxEvaluateThread::~TRexxEvaluateThread() { WaitFor(); }

bool TRexxEvaluateThread::Accept(std::int32_t type) const { return type == evEvaluate; }
