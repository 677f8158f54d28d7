// EXEC: hands the command line to the program launcher.

#include "exec/exec_command.h"

#include "exec/exec_program.h"

void TExecCommand::Execute() { ExecuteCommandLine(CommandLine, Title, EventName); }
