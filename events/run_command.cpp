// RUN: looks the event up in SysEventList and executes it directly, one nesting level
// deeper, whatever its group and priority.

#include "events/run_command.h"

#include "events/event_list.h"
#include "log/log.h"

namespace {

// One level of this thread's RUN chain: the event whose block ran the RUN. The levels
// live in the frames of the RUNs themselves, so the chain costs no allocation.
struct TRunLevel {
  const TEvent* Outer;
  const TRunLevel* Previous;
};

thread_local constinit const TRunLevel* RunChain = nullptr;

// Whether the event runs on this thread already: the running event itself, or one that a
// RUN of this chain left to enter the next.
bool InChain(const TEvent* event) {
  if (event == CurrentEvent) return true;
  for (const TRunLevel* level = RunChain; level != nullptr; level = level->Previous) {
    if (level->Outer == event) return true;
  }
  return false;
}

}  // namespace

TCommandStatus TRunCommand::Execute() {
  const TEventList* list = SysEventListRef.load();
  TEvent* event = list != nullptr ? list->FindByName(Name) : nullptr;
  if (event == nullptr) {
    LogMessage({Name}, str_EventNotFound);
    return {};
  }
  if (event->GetType() != evNone) LogMessage({event->Name}, str_EventRunWarning);
  if (InChain(event) || NestingDepth >= kMaxNestingDepth) {
    LogMessage({event->Group, event->Name, kNestingTooDeep}, str_EventCanNotBeExecuted);
    return {};
  }
  LogMessage({event->Name}, str_EventRun);
  const TRunLevel level{CurrentEvent, RunChain};
  RunChain = &level;
  ++NestingDepth;
  const TRunOutcome nested = event->Execute();
  --NestingDepth;
  RunChain = level.Previous;
  // The commands of the nested run belong to the run that called it: its first failure
  // fails the outer run too. A RUN that was refused or found nothing ran no command.
  if (nested.Failed()) return nested.Failure();
  return {};
}
