#pragma once
// TSemaphoreEvent: runs when its named event semaphore is posted. The semaphore watcher
// waits on every such semaphore at once and asks Check only of the posted one.

#include "events/event.h"
#include "os/semaphore.h"

class TSemaphoreEvent : public TEvent {
 public:
  // Opens the semaphore, or creates it when it does not exist (unless events make no
  // named objects).
  TSemaphoreEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
                  std::unique_ptr<TCommandList> commands, const std::string& semaphoreName,
                  TNamedObjects objects = TNamedObjects::Made);

  std::int32_t GetType() const override { return evSemaphore; }
  bool Check() override;
  // The mutex, and the semaphore opened, or created when no program has it: an event
  // kept over a reload opens the very semaphore it waited on, with its posts.
  void MakeNamedObjects(bool kept) override;

  std::string SemaphoreName;  // as written in the header
  TEventSem Sem;

 private:
  void OpenSemaphore();
};
