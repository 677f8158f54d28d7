#pragma once
// tavcheck --reload: once the events file has passed the strict check, asks the daemon of
// this namespace of named objects (TARVONEL_NAMESPACE) to read its events file anew and
// waits until the daemon says that the reload has ended, through the reload record it
// keeps in the namespace (os/reload_record.h). The daemon is the process that holds its
// single-instance guard; it is sent SIGUSR2.

#include <string>

// The exit code (check.h): kExitLoaded once the daemon took its file over; kExitSyntaxError
// when it refused the file (it runs on with the events it had); kExitNoDaemon when no
// daemon could be asked or it ended before its reload did. In *said what to tell the user
// (one line, for standard output when the code is 0, else for standard error).
int RequestReload(std::string* said);
