#pragma once
// Test helpers for the scheduling threads: events that record what is asked of them, a
// queue that counts the liveness reports, and a fixture with the daemon's exit semaphore.

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "events/event.h"
#include "events/event_list.h"
#include "events/semaphore_event.h"
#include "exec/command_list.h"
#include "os/queue.h"
#include "os/semaphore.h"
#include "platform/thread_annotations.h"
#include "sched/exit_pause.h"
#include "sched/group_queues.h"
#include "sched/log_capture_test_support.h"
#include "sched/watchdog.h"

namespace sched_test {

// What the events of a test were asked, in order ("check A", "run B"); any thread.
class TJournal {
 public:
  void Add(std::string entry) {
    TLock guard(Lock);
    Entries.push_back(std::move(entry));
  }
  std::vector<std::string> All() const {
    TLock guard(Lock);
    return Entries;
  }
  std::size_t Count(const std::string& entry) const {
    TLock guard(Lock);
    std::size_t count = 0;
    for (const std::string& e : Entries) count += e == entry;
    return count;
  }

 private:
  mutable TMutex Lock;
  std::vector<std::string> Entries GUARDED_BY(Lock);
};

// An event of any type code whose Check answers Due; its run is recorded and then goes
// through the common run protocol (mutex, log lines) with an empty command block. A run
// may be held until Release, to keep its group thread busy.
class TProbeEvent : public TEvent {
 public:
  TProbeEvent(TJournal& journal, const std::string& name, std::int32_t type, std::uint16_t group = 1,
              std::int32_t priority = 0, bool due = false)
      : TEvent(name, group, "", priority, nullptr), Journal(journal), Type(type), Due(due) {}

  std::int32_t GetType() const override { return Type; }
  bool Check() override {
    Journal.Add("check " + Name);
    return Due;
  }
  TRunOutcome Execute() override {
    Journal.Add("run " + Name);
    if (Held) Gate.Wait(os2::SEM_INDEFINITE_WAIT);
    return TEvent::Execute();
  }
  // Before the run starts: the run waits for Release.
  void Hold() {
    Gate.Create("", 0, false);
    Held = true;
  }
  void Release() { Gate.Post(); }

  TJournal& Journal;
  const std::int32_t Type;
  std::atomic<bool> Due;

 private:
  TEventSem Gate;
  std::atomic<bool> Held{false};
};

// A SEMAPHORE event whose Check is recorded (and, as every such event, resets its semaphore).
class TProbeSemaEvent : public TSemaphoreEvent {
 public:
  TProbeSemaEvent(TJournal& journal, const std::string& name, const std::string& semaphoreName)
      : TSemaphoreEvent(name, 1, "", 0, nullptr, semaphoreName), Journal(journal) {}

  bool Check() override {
    Journal.Add("check " + Name);
    return TSemaphoreEvent::Check();
  }

  TJournal& Journal;
};

// Builds an event into the list, which owns it, and returns it.
template <typename Event, typename... Args>
Event* AddEvent(TEventList& list, Args&&... args) {
  auto event = std::make_unique<Event>(std::forward<Args>(args)...);
  Event* raw = event.get();
  list.Add(std::move(event));
  return raw;
}

// Stands in for the watchdog's queue and counts the liveness reports written into it.
class TReportCounter {
 public:
  TReportCounter() {
    Queue.Create("\\queues\\test\\reports", os2::QUE_FIFO);
    TestQueue = &Queue;
  }
  ~TReportCounter() { TestQueue = nullptr; }
  TReportCounter(const TReportCounter&) = delete;
  TReportCounter& operator=(const TReportCounter&) = delete;

  // The reports written so far.
  std::size_t Count() {
    for (;;) {
      os2::ULONG count = 0;
      void* data = nullptr;
      os2::ULONG word = 0;
      os2::BYTE priority = 0;
      if (Queue.Read(count, data, word, 0, os2::DCWW_NOWAIT, priority) != os2::NO_ERROR) return Total;
      ++Total;
    }
  }

 private:
  TQueue Queue;
  std::size_t Total = 0;
};

// One element read from a group's queue.
struct TRequest {
  os2::ULONG requestWord = 0;
  os2::ULONG length = 0;
  void* data = nullptr;
  os2::BYTE priority = 0;
};

// Every request now in the queue of group, in reading order (the queue is emptied).
inline std::vector<TRequest> TakeRequests(unsigned group) {
  std::vector<TRequest> requests;
  TQueue* queue = TarvonelQuery[group];
  if (queue == nullptr) return requests;
  for (TRequest request; queue->Read(request.length, request.data, request.requestWord, 0, os2::DCWW_NOWAIT,
                                     request.priority) == os2::NO_ERROR;) {
    requests.push_back(request);
  }
  return requests;
}

// The log captured, the reports counted and the daemon's exit semaphore created (reset).
class TSchedFixture : public testing::Test {
 protected:
  TSchedFixture() { ExitSem.Create(kDaemonExitSemName, 0, false); }

  thread_test::TLogCapture Log;
  TReportCounter Reports;
  TEventSem ExitSem;
  TJournal Journal;
};

}  // namespace sched_test
