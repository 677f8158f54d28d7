#pragma once
// The line reader and tokenizer that every reader of the events file uses, and the fatal
// syntax error. The word splitter and the string helpers it uses come from base/text.h.

#include <cstdint>
#include <string>
#include <string_view>

#include "base/text.h"
#include "config/events_text.h"
#include "log/messages.h"
#include "platform/os2.h"

// Counts every ReadLine, also the one at the end of the file; never reset.
extern std::int32_t LineNumber;

// The next line, cleaned: tabs to blanks, trimmed, the comment removed, trimmed again.
std::string ReadLine(TEventsText& file);
std::string TabsToSpaces(std::string_view s);
// Logs str_SyntaxError with the formatted error and LineNumber and ends the process with 1.
[[noreturn]] void ConfigError(errType kind, std::string_view text);

// What ends the process when the events file cannot be used: ConfigError ends it with 1,
// an unreadable file with the system's error number. The fatal handler (tests, fuzzers)
// is called first; then the daemon exits at once.
[[noreturn]] void EndOnConfigFailure(int exitCode);
// The end for an events file that cannot be read: one line on standard error that names
// the file and says why, then EndOnConfigFailure with the system's error number.
[[noreturn]] void CannotReadEventsFile(const std::string& name, os2::APIRET rc, std::string_view why = "cannot be read");
