// The part every event shares: its named mutex, and the run protocol around its command
// block (refused while another thread runs it; the log lines around the run).

#include "events/event.h"

#include "exec/command_list.h"
#include "exec/exec_program.h"
#include "log/log.h"

constinit thread_local TEvent* CurrentEvent = nullptr;

namespace {

constexpr const char* kEventMutexPrefix = "\\sem32\\Tarvonel\\Events\\";

// EXEC titles the programs it starts after the running event: its comment, else its name.
const std::string* RunningEventTitle() {
  if (CurrentEvent == nullptr) return nullptr;
  return CurrentEvent->HasComment() ? &CurrentEvent->Comment : &CurrentEvent->Name;
}

// Installed while the program starts, before any thread can run an event.
[[maybe_unused]] const bool kRunTitleInstalled = (SetRunTitleSource(RunningEventTitle), true);

}  // namespace

TEvent::TEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
               std::unique_ptr<TCommandList> commands, TNamedObjects objects)
    : Name(std::move(name)),
      Comment(std::move(comment)),
      Group(group),
      Commands(std::move(commands)),
      Priority(priority) {
  if (objects == TNamedObjects::NotMade) return;
  const os2::APIRET status = Mutex.Create(kEventMutexPrefix + Name, 0, false);
  if (status != os2::NO_ERROR) LogMessage({Name, status}, str_CannotCreateSem4Event);
  else LogMessage({Name}, str_Sem4EventCreated);
}

TEvent::~TEvent() = default;

void TEvent::Execute() {
  // The code of this request, not the shared Status, which another thread may be writing.
  const os2::APIRET request = Mutex.Request(os2::SEM_IMMEDIATE_RETURN);
  // A requester that inherits a mutex whose owner died owns it all the same.
  if (request != os2::NO_ERROR && request != os2::ERROR_SEM_OWNER_DIED) {
    LogMessage({Group, Name, request}, str_EventCanNotBeExecuted);
    return;
  }
  // A nested run (RUN) gives the outer run its event back when it ends, so that the rest
  // of the outer block still knows which event it belongs to.
  TEvent* const outer = CurrentEvent;
  CurrentEvent = this;
  if (HasComment()) LogMessage({Group, Name, Comment}, str_ExecutingEventComment);
  else LogMessage({Group, Name}, str_ExecutingEvent);
  if (Commands) Commands->Execute();
  AfterExecute();
  LogMessage({Group, Name}, str_EventExecuted);
  CurrentEvent = outer;
  Mutex.Release();
}
