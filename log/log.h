#pragma once
// LogMessage and its reporters: every line the daemon writes goes through here.
// A line is: severity, blank, HH:MM:SS, blank, "[", thread ordinal, "]", NestingDepth + 1
// blanks, the text, LF CR; cut at 255 bytes; one write per destination, no lock, so
// lines of different threads never mix. The output forms (base/output_settings.h) may give a
// destination UTF-8 texts and lines that end with LF alone, and the screen the journal's
// priority prefix.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "base/output_settings.h"
#include "log/format.h"
#include "log/messages.h"
#include "platform/os2.h"

// Nested RUN executions in progress on this thread; each indents the lines by one blank.
extern thread_local constinit std::uint16_t NestingDepth;

void LogMessage(std::initializer_list<TArg> args, str_Type id);
inline void LogMessage(str_Type id) { LogMessage({}, id); }
// The same line, but the journal takes it at priority err whatever its severity (a line
// that tells of a failure). Without the journal's prefix the line is the same.
void LogErrorMessage(std::initializer_list<TArg> args, str_Type id);
void LogError(errType kind, std::initializer_list<TArg> args);
void LogErrorText(errType kind, std::string_view text);
// An error text or a phrase filled with args, as one argument of another message: made in
// the catalogue's language and in the encoding of each destination. The cells of args must
// outlive the message that takes it.
TCatalogueText ErrorArgument(errType kind, TArgs args);
TCatalogueText PhraseArgument(phrType phrase, TArgs args);
// str_Error for a program that could not be started, with the code of why.
void LogNotStarted(std::string_view program, std::uint32_t code);
// Emits str_DebugInformation with the caller's address; the caller decides whether
// (most test Debug first). A label may hold text of the catalogue's own.
[[gnu::noinline]] void TraceValue(std::string_view label, std::string_view value);
[[gnu::noinline]] void TraceValue(const TCatalogueText& label, std::string_view value);
std::string PtrToHex(std::uintptr_t value);
// The time of day of a log line, "HH:MM:SS": now, from the system's clock, or of a moment.
std::string TimeString();
std::string TimeString(const os2::DATETIME& moment);
// The assembled line for a text at this thread's depth (what LogMessage writes).
std::string BuildLogLine(char severity, std::string_view text, const TOutputForm& form = kCp866Form);
// A catalogue text as the screen gets it: in the catalogue's language and the screen's encoding.
const char* ScreenText(str_Type id);
// Writes text and a line end to standard output as it is, without the prefix of a log line
// and whatever ScreenOut says (the identification and the usage text); for the journal
// each of its lines starts with the priority of severity.
void WriteRaw(std::string_view text, char severity);

