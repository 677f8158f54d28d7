#pragma once
// The one search for the file a program name stands for. DosSearchPath (which tavcheck
// asks whether an EXEC program exists) and the start of a child both go through it: the
// file it finds is the file that starts. Internal to platform/.

#include <string>

namespace os2::internal {

// Where a program name is found: the name itself when it holds a '/', else the first
// folder in the list of the environment variable pathVariable (the C library's default
// path when the variable is unset or pathVariable is null; an empty entry is the current
// folder) that holds a regular file of that name which this process may execute. When
// there is none, File is empty and Error is the errno its start fails with: EACCES when
// some candidate may not be run, else why the last one is not there (ENOENT for an empty
// name).
struct TProgramFound {
  std::string File;
  int Error = 0;
};
TProgramFound FindProgram(const char* name, const char* pathVariable);

}  // namespace os2::internal
