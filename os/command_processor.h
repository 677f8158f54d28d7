#pragma once
// The command processor that runs the command lines of EXEC and the host commands of
// REXX code, and the start of a program as a child process that the caller waits for.

#include <cstdint>
#include <string>

#include "platform/os2.h"

// The result code of a command line that could not be started at all: the code a shell
// gives for a command it cannot run, so that such a command never reads as success.
inline constexpr std::uint16_t kExitCodeNotStarted = 127;

// The program named by COMSPEC; /bin/sh where it is unset or empty.
std::string CommandProcessor();

// Runs program with its argument text (for the command processor "/c" and a command
// line: it gets "-c" and the line) as a child process with the daemon's environment and
// standard streams, and waits for it. NO_ERROR and its result code, or the code of why it
// could not be started (resultCode is then untouched). A journalName that is not empty
// names the child's own journal streams (DosExecPgm).
os2::APIRET RunChild(const std::string& program, const std::string& parameters, std::uint16_t& resultCode,
                     const std::string& journalName = {});

// Starts program with its argument text as RunChild does, but in a session of its own
// with the given environment block, and does not wait: the platform reaps it when it ends
// and tells nobody its result code. NO_ERROR, or the code of why it could not be started.
os2::APIRET StartDetached(const std::string& program, const std::string& parameters, const char* environment);
