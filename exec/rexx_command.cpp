// REXX: running an inline procedure.

#include "exec/rexx_command.h"

#include "log/log.h"
#include "rexx/rexx.h"

namespace {
constexpr std::size_t kMaxResult = 255;
}

// A copy of exactly its size: each stored procedure costs only its own length.
TRexxCommand::TRexxCommand(const std::string& source, std::string eventName)
    : Source(source), Size(static_cast<std::int32_t>(Source.size() + 1)), EventName(std::move(eventName)) {}

TCommandStatus TRexxCommand::Execute() {
  LogMessage(str_ExecutingRexx);
  std::string result;
  const std::int32_t rc = RunRexx(EventName, Source.c_str(), std::string(), result, kMaxResult, rexx_Event);
  LogMessage({rc, result}, str_RexxReturned);
  return {true, rc, "REXX"};
}
