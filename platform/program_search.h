#pragma once
// The one search for the file a program name stands for. DosSearchPath (which tavcheck
// asks whether an EXEC program exists) and the start of a child both go through it, so a
// program said to be found is the program that starts. Internal to platform/.

#include <string>
#include <vector>

namespace os2::internal {

// The files a program name may stand for, in the order they are tried: the name itself
// when it holds a '/', else the name in each folder of the list in the environment
// variable pathVariable (the C library's default path when the variable is unset or
// pathVariable is null; an empty entry is the current folder). None for an empty name.
std::vector<std::string> ProgramCandidates(const char* name, const char* pathVariable);

// Whether the search goes on past a candidate that failed to start with this errno: a
// missing file or folder does, and so does a file that may not be run (EACCES: a
// directory, a file without execute permission), which the caller remembers; any other
// failure (a loop of symbolic links, a name too long) ends the search, as the C library's
// PATH search ends it. Safe in a vfork child: it only looks at its argument.
bool SearchGoesOnAfter(int error);

// The errno that starting the candidate would fail with as far as the file itself tells
// (EACCES for anything but a regular file that this process may execute), or 0.
int WhyNotStartable(const std::string& path);

}  // namespace os2::internal
