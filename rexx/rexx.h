#pragma once
// Running REXX code from memory on the Regina interpreter: inline procedures of command
// blocks and the conditions of EVALUATE events. Both register the six external
// functions in the calling thread before its first call, since Regina knows a function
// only in the thread that registered it.

#include <cstddef>
#include <cstdint>
#include <string>

enum TRexxType : std::uint8_t { rexx_Event, rexx_Procedure };

// The interpreter knows the procedure as "TarvonelRexx." + "Event" or "Procedure" + "." +
// eventName (conditions: "TarvonelRexx.Evaluate." + eventName). The name is a short string
// with its zero byte, so at most 254 characters stay; a longer one is cut at the end.
//
// source: the stored procedure text (lines with CR LF, NUL-terminated; null runs an
// empty text). argument: passed as the one argument, present even when empty.
// result: emptied, then the procedure's result, at most maxResult characters (and never
// more than 255).
// Returns RexxStart's value: 0 when the procedure ran to its end, a negative REXX error
// number otherwise (-6 for an unmatched quote, -40 for an incorrect call, ...).
std::int32_t RunRexx(const std::string& eventName, const char* source, const std::string& argument,
                     std::string& result, std::size_t maxResult, TRexxType kind);
// Runs "return " + condition + CR LF; everything else as RunRexx.
std::int32_t EvaluateRexx(const std::string& eventName, const std::string& condition,
                          const std::string& argument, std::string& result, std::size_t maxResult);
// Registers TavRexxTest, TavOpenLogFile, TavCloseLogFile, TavSetGlobalVar,
// TavGetGlobalVar and TavEcho for the calling thread (once per thread; later calls in
// the same thread do nothing).
void RegisterRexxFunctions();
