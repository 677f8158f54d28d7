#pragma once
// ReadOutputEnvironment: TARVONEL_CHARSET and TARVONEL_LANG, and what standard output is
// connected to (a UTF-8 terminal, the journal), decide the output forms of the screen and
// the log file. Runs first of all on the main thread, before the first line is written.

// False, after a line on standard error, when a variable holds a value it does not know.
bool ReadOutputEnvironment();
