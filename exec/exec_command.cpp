// EXEC: hands the command line to the program launcher.

#include "exec/exec_command.h"

#include "exec/exec_program.h"

TCommandStatus TExecCommand::Execute() {
  ExecuteCommandLine(CommandLine, Title, EventName);
  return {true, static_cast<std::int32_t>(DosExitCode), CommandLine};
}
