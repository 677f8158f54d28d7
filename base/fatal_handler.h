#pragma once
// The replaceable step before a fatal end of the process (a bad command line, an events
// file that cannot be used). The daemon installs nothing and ends. Unit tests and the
// fuzzers install a handler that throws an exception of their own, so that the failing
// call returns to them; a handler that returns is followed by the end all the same.

using TFatalHandler = void (*)(int exitCode);

// Installs a handler (null: none) and gives back the one it replaces.
TFatalHandler SetFatalHandler(TFatalHandler handler);
// Hands the exit code to the installed handler, if any; the caller then ends the process.
void CallFatalHandler(int exitCode);
