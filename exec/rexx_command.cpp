// REXX: reading an inline procedure from the events file, and running it.

#include "exec/rexx_command.h"

#include "base/settings.h"
#include "config/line_reader.h"
#include "log/log.h"
#include "rexx/rexx.h"

namespace {
constexpr std::size_t kMaxResult = 255;
}

TRexxCommand::TRexxCommand(TEventsText& file, std::string eventName) : EventName(std::move(eventName)) {
  // Room is kept for the CR LF of the line and the final zero byte.
  const std::int64_t limit = static_cast<std::int64_t>(MaxRexxProcSize) - 3;
  std::string text;
  while (!file.AtEnd()) {
    std::string line = ReadLine(file);
    if (UpperCase(line) == "XXER") break;
    if (static_cast<std::int64_t>(line.size()) + static_cast<std::int64_t>(text.size()) > limit) {
      ConfigError(errTooBigRexxProc, "");
    }
    text += line;
    text += "\r\n";
    TraceValue("Rexx", line);
  }
  // A copy of exactly its size: each stored procedure costs only its own length.
  Source = text;
  Size = static_cast<std::int32_t>(Source.size() + 1);
}

void TRexxCommand::Execute() {
  LogMessage(str_ExecutingRexx);
  std::string result;
  const std::int32_t rc = RunRexx(EventName, Source.c_str(), std::string(), result, kMaxResult, rexx_Event);
  LogMessage({rc, result}, str_RexxReturned);
}
