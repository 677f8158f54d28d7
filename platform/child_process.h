#pragma once
// Starting and reaping one Linux child process for DosExecPgm and DosStartSession: the
// mapping of the command-processor argument text onto argv, the spawn with default signal
// actions, and the wait for exactly that child. Internal to platform/.

#include <sys/types.h>

#include <string>
#include <vector>

#include "platform/os2.h"

namespace os2::internal {

// argv for program and its OS/2 argument text: parameters that begin with "/c" or "/C"
// give "-c" and the rest of the text; any other text is split at blanks and tabs (empty
// pieces are dropped). argv[0] is the program.
std::vector<std::string> ProgramArguments(const char* program, const char* parameters);

struct SpawnRequest {
  const char* program = nullptr;     // a path, or a name looked up in PATH
  const char* parameters = nullptr;  // the OS/2 argument text; null = none
  const char* environment = nullptr; // "NAME=value\0...\0\0"; null = this process's
  bool newSession = false;           // setsid, and standard input from /dev/null
  // The name under which standard output and error go to journal streams of the child's
  // own, where the daemon's are the journal; null or empty = the daemon's streams.
  const char* journalName = nullptr;
};

// Starts the child with every signal at its default action and an empty blocked mask.
// NO_ERROR and *pid, or the OS/2 code of why it could not start (nothing to wait for).
APIRET SpawnProgram(const SpawnRequest& request, pid_t* pid);

// Blocks until the child pid has ended (only that pid is reaped). A child ended by a
// signal gives TC_KILLED and 128 + the signal number.
APIRET WaitChild(pid_t pid, RESULTCODES* result);

}  // namespace os2::internal
