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

// The EXEC command's whole run: title, str_ExecutingCommand, Exec, str_DosExitCode.
void ExecuteCommandLine(const std::string& commandLine);

// Where EXEC learns the title of the block that runs on this thread (the running event's
// comment, else its name): the layer that runs blocks installs a source before any thread
// runs one. The source gives null while no block runs on the calling thread.
using TRunTitleSource = const std::string* (*)();
void SetRunTitleSource(TRunTitleSource source);

// The title a started program gets: the title of the running block; the command line
// itself when no block runs on this thread.
std::string ExecTitle(const std::string& commandLine);

// Traces the program and its parameters, runs it as a session (ExternalSessions) or a
// child and returns when it has ended, its result code in DosExitCode. A program that
// cannot be started is reported with str_Error and leaves kExitCodeNotStarted.
void Exec(const std::string& program, const std::string& parameters, const std::string& title,
          std::uint16_t sessionType);
