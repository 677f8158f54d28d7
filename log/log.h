#pragma once
// LogMessage and its reporters: every line the daemon writes goes through here.
// A line is: severity, blank, HH:MM:SS, blank, "[", thread ordinal, "]", NestingDepth + 1
// blanks, the text, LF CR; cut at 255 bytes; one write per destination, no lock, so
// lines of different threads never mix.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "log/format.h"
#include "log/messages.h"

// Nested RUN executions in progress on this thread; each indents the lines by one blank.
extern thread_local constinit std::uint16_t NestingDepth;

void LogMessage(std::initializer_list<TArg> args, str_Type id);
inline void LogMessage(str_Type id) { LogMessage({}, id); }
void LogError(errType kind, std::initializer_list<TArg> args);
void LogErrorText(errType kind, std::string_view text);
// Emits str_DebugInformation with the caller's address; the caller decides whether
// (most test Debug first).
[[gnu::noinline]] void TraceValue(std::string_view label, std::string_view value);
std::string PtrToHex(std::uintptr_t value);
std::string TimeString();
// The assembled line for a text at this thread's depth (what LogMessage writes).
std::string BuildLogLine(char severity, std::string_view text);

// Sees every message first, whatever ScreenOut and LogOut say, with the cells it is filled
// with (valid during the call only). The daemon has none; a tool that reads the events
// file through the daemon's code keeps the texts it reports. Install it before any other
// thread runs; null removes it.
using TMessageListener = void (*)(str_Type id, TArgs args, void* context);
void SetMessageListener(TMessageListener listener, void* context);
