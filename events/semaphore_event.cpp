// TSemaphoreEvent: opens its named event semaphore, or creates it when no program has;
// each post seen by the semaphore watcher gives one run, however many posts came.

#include "events/semaphore_event.h"

#include "exec/command_list.h"

TSemaphoreEvent::TSemaphoreEvent(std::string name, std::uint16_t group, std::string comment,
                                 std::int32_t priority, std::unique_ptr<TCommandList> commands,
                                 const std::string& semaphoreName, TNamedObjects objects)
    : TEvent(std::move(name), group, std::move(comment), priority, std::move(commands), objects),
      SemaphoreName(semaphoreName) {
  if (objects == TNamedObjects::Made) OpenSemaphore();
}

void TSemaphoreEvent::OpenSemaphore() {
  if (Sem.Open(SemaphoreName) != os2::NO_ERROR) {
    Sem.Handle = 0;
    Sem.Create(SemaphoreName, 0, false);
  }
}

void TSemaphoreEvent::MakeNamedObjects(bool kept) {
  TEvent::MakeNamedObjects(kept);
  OpenSemaphore();
}

bool TSemaphoreEvent::Check() {
  // Posts that came before this reset are one run together.
  Sem.Reset();
  return true;
}
