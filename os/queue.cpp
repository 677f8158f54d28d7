// TQueue over the platform's queues.

#include "os/queue.h"

using namespace os2;

// Wraps one platform queue handle, which Create or Open fills, the transfers use and the
// destructor closes. Each call leaves its code in Status, but Read, Peek and Write return a local
// copy, so a concurrent call cannot change their result.
TQueue::~TQueue() { DosCloseQueue(Handle); }

APIRET TQueue::Create(const std::string& name, ULONG flags) {
  Name = name.substr(0, 255);
  // Drops any semaphore set earlier, so SetNotifySem must come after Create.
  NotifySem = nullptr;
  Status = DosCreateQueue(&Handle, flags, Name.c_str());
  return Status;
}

APIRET TQueue::Open(const std::string& name) {
  Name = name.substr(0, 255);
  PID owner = 0;
  Status = DosOpenQueue(&owner, &Handle, Name.c_str());
  return Status;
}

APIRET TQueue::Read(ULONG& count, void*& data, ULONG& requestWord, ULONG element, ULONG wait,
                    BYTE& priority) {
  const APIRET rc = DosReadQueue(Handle, &LastRequest, &count, &data, element, wait, &priority, NotifyHandle());
  Status = rc;
  requestWord = LastRequest.ulData;
  return rc;
}

APIRET TQueue::Peek(ULONG& count, void*& data, ULONG& requestWord, ULONG element, ULONG wait,
                    BYTE& priority) {
  // The call takes the position by address; what it writes there is dropped, so callers cannot
  // browse on from it.
  ULONG position = element;
  const APIRET rc = DosPeekQueue(Handle, &LastRequest, &count, &data, &position, wait, &priority, NotifyHandle());
  Status = rc;
  requestWord = LastRequest.ulData;
  return rc;
}

APIRET TQueue::Write(ULONG size, void* data, ULONG requestWord, BYTE priority) {
  const APIRET rc = DosWriteQueue(Handle, requestWord, size, data, priority);
  Status = rc;
  return rc;
}
