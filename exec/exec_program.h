#pragma once
// EXEC: runs a command line through the command processor named by COMSPEC (/bin/sh when
// it is unset or empty), as a child process or, with ExternalSessions, as a separate
// session whose end the Exec Manager reports. The calling thread blocks until the program
// has ended; its result code is in this thread's DosExitCode.

#include <cstddef>
#include <cstdint>
#include <string>

#include "os/command_processor.h"
#include "platform/os2.h"

extern thread_local constinit std::uint16_t DosExitCode;

// The session type that EXEC asks for (windowed text mode).
inline constexpr std::uint16_t kExecSessionType = 2;
// Program name, parameters and title each keep room for their terminating zero.
inline constexpr std::size_t kExecTextMax = 254;

// The EXEC command's whole run: str_ExecutingCommand, Exec, str_DosExitCode. The started
// program gets the title of the block the command belongs to (its event's comment, else
// its name), which the reader gave the command; a command line run outside any block
// (empty title) is titled by itself. Under the journal the program's standard output and
// error go to journal streams named journalName (its event's name); an empty name keeps
// the daemon's streams.
void ExecuteCommandLine(const std::string& commandLine, const std::string& title = {},
                        const std::string& journalName = {});

// Traces the program and its parameters, runs it as a session (ExternalSessions) or a
// child and returns when it has ended, its result code in DosExitCode. A program that
// cannot be started is reported with str_Error and leaves kExitCodeNotStarted.
void Exec(const std::string& program, const std::string& parameters, const std::string& title,
          std::uint16_t sessionType, const std::string& journalName = {});
