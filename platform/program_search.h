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

// Whether a candidate would start: a regular file that this process may execute. The
// start passes over any other candidate exactly as this says no to it.
bool IsExecutableFile(const std::string& path);

}  // namespace os2::internal
