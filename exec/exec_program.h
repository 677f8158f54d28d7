#pragma once
// EXEC: runs a command line through the command processor named by COMSPEC (/bin/sh when
// it is unset or empty), as a child process or, with ExternalSessions, as a separate
// session whose end the Exec Manager reports. The calling thread blocks until the program
// has ended; its result code is in this thread's DosExitCode.

#include <cstdint>
#include <string>

extern thread_local std::uint16_t DosExitCode;

// The EXEC command's whole run: title, str_ExecutingCommand, Exec, str_DosExitCode.
void ExecuteCommandLine(const std::string& commandLine);
