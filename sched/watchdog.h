#pragma once
// The thread watchdog: every watched thread reports itself alive through ReportAlive once
// per pass of its loop; TTestThread drains those reports about once a second and
// complains, with a line and a beep, about every thread silent for too many passes.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "os/queue.h"
#include "os/semaphore.h"
#include "os/thread.h"
#include "platform/os2.h"

// The watchdog's queue of liveness reports, FIFO. Set by the watchdog's constructor and
// cleared by its destructor, both while no watched thread runs; only read otherwise.
extern TQueue* TestQueue;

// Writes one report {request word and data address = threadId, length 4, priority 1};
// nothing is allocated. Any thread, at any time; without a watchdog it does nothing.
void ReportAlive(os2::TID threadId);
// Says that the thread has ended and is no longer watched (a watcher stopped by a
// reload): its silence from now on is not reported. Any thread.
void ReportEnded(os2::TID threadId);

class TTestThread : public TThread {
 public:
  // The highest thread id that is watched; reports of higher ids are ignored.
  static constexpr int kMaxWatchedId = 300;

  TTestThread();
  ~TTestThread() override;

  void Execute() override;
  // One pass of the loop: drains the reports, then reports the late threads. True when
  // a thread was late (the pass then beeped once).
  bool Pass();
  // How many reports of a silent thread the passes have written so far; any thread may read it.
  std::uint64_t ReportCount() const { return Reports.load(std::memory_order_relaxed); }

  // The value of Tick in the pass that read thread i's last report; 0: never reported.
  // LastSeen, Tick and MySem are touched only by the watchdog thread once it runs.
  std::array<std::int32_t, kMaxWatchedId + 1> LastSeen{};
  std::int32_t Tick = 0;

 private:
  void DrainReports();

  // Declared so that they are released in the order queue, ExitSem, MySem.
  TEventSem MySem;
  TEventSem ExitSem;
  std::unique_ptr<TQueue> Queue;
  std::atomic<std::uint64_t> Reports{0};
};
