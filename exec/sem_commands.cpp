// The SEMAPHORE commands: one registry operation and its message each.

#include "exec/sem_commands.h"

#include "exec/sem_registry.h"
#include "log/log.h"
#include "platform/os2.h"

// Turns each command into one call of the sem_registry functions and logs how it went. Execute
// returns a default TCommandStatus whatever the result, so a failure shows only in the log.
void TSemCommand::Report(std::int32_t result, str_Type ok, str_Type failed) const {
  if (result == 0) LogMessage({Name}, ok);
  else LogMessage({Name, result}, failed);
}

TCommandStatus TSemCreateCommand::Execute() {
  // A name already registered fails with 1345, a blank one with ERROR_INVALID_NAME.
  Report(CreateSem(Name), str_SemaCreated, str_SemaErrorCreating);
  return {};
}

TCommandStatus TSemCloseCommand::Execute() {
  Report(CloseSem(Name), str_SemaClosed, str_SemaErrorClosing);
  return {};
}

TCommandStatus TSemOpenCommand::Execute() {
  Report(OpenSem(Name), str_SemaOpened, str_SemaErrorOpening);
  return {};
}

TCommandStatus TSemPostCommand::Execute() {
  // Can fail only with -1, for a name that is not registered.
  Report(PostSem(Name), str_SemaPosted, str_SemaErrorPosting);
  return {};
}

TCommandStatus TSemResetCommand::Execute() {
  Report(ResetSem(Name), str_SemaReset, str_SemaErrorReset);
  return {};
}

TCommandStatus TSemWaitCommand::Execute() {
  // Logged before the call, since WaitSem may block this thread until the post or the timeout.
  if (Timeout == -1) LogMessage({Name}, str_SemaWaitingBlue);
  else LogMessage({Name, Timeout}, str_SemaWaiting);
  const std::int32_t result = WaitSem(Name, Timeout);
  // A timeout has a message of its own, apart from the errors that carry a number.
  if (result == 0) LogMessage({Name}, str_SemaWaitCompleted);
  else if (result == static_cast<std::int32_t>(os2::ERROR_TIMEOUT)) LogMessage({Name}, str_SemaWaitTimeout);
  else LogMessage({Name, result}, str_SemaErrorWaiting);
  return {};
}
