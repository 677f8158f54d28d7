// The part every event shares: its named mutex, and the run protocol around its command
// block (refused while another thread runs it; the log lines around the run).

#include "events/event.h"

#include "log/log.h"

constinit thread_local TEvent* CurrentEvent = nullptr;

namespace {

constexpr const char* kEventMutexPrefix = "\\sem32\\Tarvonel\\Events\\";

}  // namespace

TEvent::TEvent(std::string name, std::uint16_t group, std::string comment, std::int32_t priority,
               std::unique_ptr<TCommandList> commands, TNamedObjects objects)
    : Name(std::move(name)),
      Comment(std::move(comment)),
      Group(group),
      Commands(std::move(commands)),
      Priority(priority) {
  if (objects == TNamedObjects::Made) TEvent::MakeNamedObjects(false);
}

TEvent::~TEvent() = default;

void TEvent::MakeNamedObjects(bool kept) {
  const std::string name = kEventMutexPrefix + Name;
  os2::APIRET status = kept ? Mutex.Open(name) : os2::ERROR_INVALID_HANDLE;
  if (status != os2::NO_ERROR) status = Mutex.Create(name, 0, false);
  if (status != os2::NO_ERROR) LogMessage({Name, status}, str_CannotCreateSem4Event);
  else LogMessage({Name}, str_Sem4EventCreated);
}

void TEvent::TakeOver(TEvent&) {}

bool TEvent::WokenBy(const std::string&, os2::TFileChange) const { return false; }

TRunOutcome TEvent::Execute() {
  // The code of this request, not the shared Status, which another thread may be writing.
  const os2::APIRET request = Mutex.Request(os2::SEM_IMMEDIATE_RETURN);
  // A requester that inherits a mutex whose owner died owns it all the same.
  if (request != os2::NO_ERROR && request != os2::ERROR_SEM_OWNER_DIED) {
    LogMessage({Group, Name, request}, str_EventCanNotBeExecuted);
    return {};
  }
  // A nested run (RUN) gives the outer run its event back when it ends, so that the rest
  // of the outer block still knows which event it belongs to.
  TEvent* const outer = CurrentEvent;
  CurrentEvent = this;
  RunsBegun.fetch_add(1);
  if (HasComment()) LogMessage({Group, Name, Comment}, str_ExecutingEventComment);
  else LogMessage({Group, Name}, str_ExecutingEvent);
  TRunOutcome outcome = Commands ? Commands->Execute() : TRunOutcome{};
  AfterExecute();
  // The journal shows a failed run as an error, whatever the line's own severity.
  if (outcome.Failed()) LogErrorMessage({Group, Name}, str_EventExecuted);
  else LogMessage({Group, Name}, str_EventExecuted);
  RunsEnded.fetch_add(1);
  if (const os2::HEV ended = RunEndSem.load(); ended != 0) os2::DosPostEventSem(ended);
  CurrentEvent = outer;
  Mutex.Release();
  return outcome;
}
