#pragma once
// The failure hook (TARVONEL_ON_FAILURE): a command line that the command processor runs
// after a failed run, told in its environment which run failed and how. It runs in a
// session of its own that nobody waits for, so a hook that hangs holds up no group, and
// its own result code is reaped unseen: it is no EXEC of any run and never fails one.

#include <cstdint>
#include <string>
#include <string_view>

#include "exec/command_list.h"

// What the hook is told of a failed run.
struct TFailedRun {
  std::string_view Event;
  std::uint16_t Group = 0;
  std::string_view Trigger;  // what started the run: FLAG, TIME, STARTUP, ...
  TCommandStatus Failed;     // the first command that failed
};

// The hook's environment block ("NAME=value\0...\0\0"): the entries of environment (a
// block of the same form) without any TARVONEL_EVENT, TARVONEL_GROUP, TARVONEL_TRIGGER,
// TARVONEL_FAILED_COMMAND or TARVONEL_EXIT_STATUS, followed by those five of the run.
std::string FailureHookEnvironment(const char* environment, const TFailedRun& run);

// Starts command through the command processor with "/c", with the daemon's environment
// and the five variables of the run; returns at once. A hook that cannot be started is
// reported with str_Error.
void StartFailureHook(const std::string& command, const TFailedRun& run);
