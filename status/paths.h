#pragma once
// Where the files an event watches lie and where the programs EXEC names are found, as
// this process sees them.

#include <string>
#include <string_view>

// The folder part of a path: "." when it has none, "/" for a name right under the root.
std::string FolderOf(const std::string& path);
bool FolderExists(const std::string& folder);

// The program an EXEC command line starts through the shell: its first word, after any
// NAME=value assignments; empty when it cannot be told without running the shell (quotes,
// expansions, redirections) or when it is a word of the shell's own (cd, if, ...).
std::string ShellProgram(std::string_view commandLine);
// Found as DosExecPgm would find it, in PATH for a bare name.
bool ProgramFound(const std::string& program);
