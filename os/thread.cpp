// TThread over the platform's threads.

#include "os/thread.h"

using namespace os2;

TThread::TThread(ULONG stackSize) {
  Status = DosCreateThread(&TID, &TThread::Start, this, CREATE_SUSPENDED | STACK_SPARSE, stackSize);
  if (Status != NO_ERROR) TID = 0;
}

TThread::~TThread() {
  if (TID == 0) return;
  if (!Resumed) {
    DosKillThread(TID);  // never ran: ends without running anything
  } else {
    WaitFor();
  }
}

void TThread::Start(void* self) {
  auto* thread = static_cast<TThread*>(self);
  thread->Running = true;
  thread->Execute();
  thread->Running = false;
  // The last touch of the object: once the body has returned, the ordinal may soon belong
  // to a newer thread, so WaitFor must not wait for it by ordinal.
  thread->Ended = true;
}

APIRET TThread::Resume() {
  const APIRET rc = DosResumeThread(TID);
  if (rc == NO_ERROR) Resumed = true;
  Status = rc;
  return rc;
}

APIRET TThread::WaitFor() {
  // A thread that was resumed but has not yet set Running must still be waited for, or
  // its owner could destroy what the body is about to use.
  // Once waited for, the ordinal may already belong to a newer thread: never wait again.
  if (TID == 0 || !Resumed || Ended) {
    Status = NO_ERROR;
    return NO_ERROR;
  }
  os2::TID tid = TID;
  const APIRET rc = DosWaitThread(&tid, DCWW_WAIT);
  if (rc == NO_ERROR) Ended = true;
  Status = rc;
  return rc;
}
