#pragma once
// The host command environment of the procedures and conditions the daemon runs: "CMD",
// whose commands go to the command processor as EXEC's do.

// The environment name that every run passes to the interpreter.
inline constexpr const char* kHostEnvironment = "CMD";

// Registers the handler of kHostEnvironment for the calling thread; the interpreter's own
// "CMD" would start the named program without a shell. Needed again after the thread's
// interpreter state has been released. A command runs as "/c" and its text through the
// command processor (COMSPEC, else /bin/sh: "sh -c text"), with the daemon's standard
// streams; rc is its exit status, and a status other than 0 raises ERROR. A command
// processor that cannot be started is reported with str_Error and gives rc 127.
void RegisterHostCommands();
