// RUN: looks the event up in SysEventList and executes it directly, one nesting level
// deeper, whatever its group and priority.

#include "events/run_command.h"

#include "events/event_list.h"
#include "log/log.h"

void TRunCommand::Execute() {
  TEvent* event = SysEventListRef != nullptr ? SysEventListRef->FindByName(Name) : nullptr;
  if (event == nullptr) {
    LogMessage({Name}, str_EventNotFound);
    return;
  }
  if (event->GetType() != evNone) LogMessage({event->Name}, str_EventRunWarning);
  if (NestingDepth >= kMaxNestingDepth) {
    LogMessage({event->Group, event->Name, kNestingTooDeep}, str_EventCanNotBeExecuted);
    return;
  }
  LogMessage({event->Name}, str_EventRun);
  ++NestingDepth;
  event->Execute();
  --NestingDepth;
}
