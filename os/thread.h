#pragma once
// TThread: a thread whose body is the virtual Execute of the object. The thread is
// created suspended by the constructor and runs after Resume. The owner operates the
// object from one thread; the thread itself only writes Running.
//
// NOTE: Linux cannot end a running thread safely. The destructor therefore never kills:
// a thread that was never resumed is ended before it runs anything, and a running one is
// waited for, so every owner tells its thread to stop (the exit semaphore) before it
// destroys it. A subclass whose fields the body uses calls WaitFor in its own destructor,
// because they are gone by the time this destructor runs.

#include <atomic>

#include "platform/os2.h"

class TThread {
 public:
  explicit TThread(os2::ULONG stackSize);
  TThread(const TThread&) = delete;
  TThread& operator=(const TThread&) = delete;
  virtual ~TThread();

  virtual void Execute() {}

  os2::APIRET Resume();
  // Blocks until the body has returned; 0 at once when it is not running.
  os2::APIRET WaitFor();

  os2::TID TID = 0;
  std::atomic<bool> Running{false};
  std::atomic<os2::APIRET> Status{0};

 private:
  static void Start(void* self);
  std::atomic<bool> Resumed{false};
  std::atomic<bool> Ended{false};
};
